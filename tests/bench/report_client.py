#!/usr/bin/env python3
"""Figures of the client benchmark from the programs' JSON lines.

Usage: report_client.py RESULTS.jsonl DOC.md
Prints the figures as a Markdown table and replaces the "## Client" section of
DOC.md (created when missing; other sections are kept as they stand).
"""
import datetime
import json
import math
import os
import re
import sys


def pct(samples, p):
    s = sorted(samples)
    rank = max(1, math.ceil(p * len(s)))
    return s[min(len(s), rank) - 1]


def fmt(x):
    return f"{x:,.2f}" if x < 100 else f"{x:,.1f}"


def fmt_us(ms):
    return f"{ms * 1000:,.0f} µs"


def main():
    results, doc = sys.argv[1], sys.argv[2]
    lines = [json.loads(l) for l in open(results) if l.strip().startswith("{")]
    loads = {"cpp": [], "js": []}
    converts = []
    raw, apply, latency, gbench = None, None, None, {}
    rows = None
    checks = set()
    for d in lines:
        kind = d.get("kind")
        if kind == "load":
            loads[d["side"]] += d["samples_ms"]
            rows = d["rows"]
            checks.add((d["rows"], d["checksum"]))
            if d["side"] == "cpp":
                converts.append(d["convert_median_ms"])
        elif kind == "raw":
            raw = raw or []
            raw += d["samples_ms"]
        elif kind == "apply":
            apply = d
        elif kind == "latency":
            latency = d
        elif kind == "gbench":
            for b in d.get("benchmarks", []):
                if b.get("aggregate_name") == "median":
                    gbench[b["run_name"]] = b["real_time"]  # microseconds
    if not loads["cpp"] or not loads["js"] or apply is None or latency is None:
        sys.exit("report_client: results are incomplete")
    if len(checks) != 1:
        sys.exit(f"report_client: the two clients read different data: {sorted(checks)}")

    cpp_med, js_med = pct(loads["cpp"], 0.5), pct(loads["js"], 0.5)
    ratio = js_med / cpp_med
    raw_med = pct(raw, 0.5) if raw else None
    conv_med = sorted(converts)[len(converts) // 2]
    lat_p50, lat_p99 = latency["median_ms"], latency["p99_ms"]
    verdict = lambda ok: "met" if ok else "**missed**"

    table = [
        "| Measure | median / p50 | p99 | Goal | |",
        "|---|---|---|---|---|",
        f"| Load {rows:,} expenses into records, ours (ms) | {fmt(cpp_med)} | {fmt(pct(loads['cpp'], 0.99))} | | |",
        f"| Load {rows:,} expenses into records, official JavaScript client (ms) | {fmt(js_med)} | {fmt(pct(loads['js'], 0.99))} | | |",
        f"| Speed-up, ours over JavaScript (median) | {ratio:.2f}× | | ≥ 2× | {verdict(ratio >= 2)} |",
    ]
    if raw_med is not None:
        table.append(f"| Same request, body only, no parse (ms) | {fmt(raw_med)} | {fmt(pct(raw, 0.99))} | | |")
    table += [
        f"| One change applied to 50,000 held rows | {fmt_us(apply['apply_median_ms'])} | {fmt_us(apply['apply_p99_ms'])} | < 1 ms | {verdict(apply['apply_p99_ms'] < 1)} |",
        f"| The same with the socket message's JSON parse | {fmt_us(apply['parse_apply_median_ms'])} | {fmt_us(apply['parse_apply_p99_ms'])} | | |",
    ]
    for name, label in (("BM_UpdateOneOf50k", "update"), ("BM_InsertDeleteOf50k", "insert + delete")):
        if name in gbench:
            table.append(f"| `nv_backend_stream_bench` {label} (median of repetitions) | {gbench[name]:,.0f} µs | | | |")
    table.append(
        f"| Insert by one client → other client's list of {latency['held_rows']:,} rows (ms) "
        f"| {fmt(lat_p50)} | {fmt(lat_p99)} | p50 < 50 | {verdict(lat_p50 < 50)} |")

    runs = {s: len(v) for s, v in loads.items()}
    notes = []
    raw_line = next((d for d in lines if d.get("kind") == "raw"), None)
    if raw_med is not None:
        parse_med = raw_line.get("parse_median_ms", 0.0)
        other = max(0.0, cpp_med - raw_med - parse_med - conv_med)
        notes.append(
            f"Where our load's time goes (medians): {fmt(raw_med)} ms until the whole body "
            f"({raw_line['bytes']:,} bytes) has arrived, which both clients wait for alike; "
            f"{fmt(parse_med)} ms in Qt's JSON parser (`QJsonDocument::fromJson`, timed alone on "
            f"the same text); {fmt(conv_med)} ms building the records (`Expense::fromMap`: look-ups, "
            f"strings, `QDate`/`QDateTime` parsing); about {fmt(other)} ms in the "
            f"rest of the client (reply handling, copies, allocation). The JavaScript client spends "
            f"{fmt(js_med - raw_med)} ms after the same wait.")
        if ratio < 2:
            notes.append(
                f"The 2× goal is out of reach against this server: half of the JavaScript "
                f"client's time is {fmt(js_med / 2)} ms and the body alone takes {fmt(raw_med)} ms "
                f"to arrive, which leaves {fmt(max(0.0, js_med / 2 - raw_med))} ms to parse and "
                f"build {rows:,} records (Qt's parser alone needs {fmt(parse_med)} ms); a client "
                f"that cost nothing would be {js_med / raw_med:.2f}× faster. "
                f"What would move it: a faster server answer for large reads (the "
                f"server's part), then on our side a faster JSON reader for large lists "
                f"(Qt's parser builds a full document before the first record), and date "
                f"parsing without `QDateTime::fromString`. Large answers are already parsed "
                f"in place, without a copy.")

    today = datetime.date.today().strftime("%d %b %Y")
    section = [
        "## Client",
        "",
        "`./scripts/dev bench client` starts a private backend under `build/bench-client-backend`,",
        f"signs up a studio and seeds it with {rows:,} expenses (`tests/bench/seed_expenses.sql`),",
        "then runs our client (`build/tests/bench/nv_client_bench`) and the official JavaScript",
        "client (`@supabase/supabase-js` 2.109.0 with `ws`, `tests/bench/js/load.mjs`) side by side,",
        "alternating which goes first in each round:",
        "",
        "- **load**: `from(\"expenses\").select(\"*\").eq(\"workspace_id\", id)` under the user's token,",
        "  then every row turned into a record (C++: an `Expense` struct with `QDate`/`QDateTime`;",
        "  JavaScript: a plain object with `Date`s), timed from the request to the last record;",
        f"  3 warm-up reads per process, then {runs['cpp']} timed reads per side in all;",
        "- **change apply**: one insert, update (moving the row) or delete event applied by",
        "  `RowSet` to a held list of 50,000 rows ordered by date, each event timed on its own",
        f"  ({apply['events']:,} events), without and with parsing the socket message's text;",
        "- **change latency**: one client inserts an expense, another client's",
        "  `stream({\"id\"}).eq(\"workspace_id\", id).order(\"date\", false)` holds the studio's list;",
        "  timed from the insert request to the `rowsChanged` that holds the new row",
        f"  ({latency['received']} inserts, {latency['missed']} missed).",
        "",
        "Machine: 2 cores shared with other developers' builds; backend, PostgreSQL and both",
        "clients on the same host. Percentiles are nearest-rank over every timed sample.",
        "",
        *table,
        "",
        f"(`./scripts/dev bench client`, {today}.)",
        "",
        *[n + "\n" for n in notes],
    ]
    text = "\n".join(section).rstrip() + "\n"
    print("\n".join(table))
    for n in notes:
        print()
        print(n)

    old = open(doc).read() if os.path.exists(doc) else "# Benchmarks\n"
    m = re.search(r"^## Client\n.*?(?=^## |\Z)", old, flags=re.S | re.M)
    if m:
        tail = old[m.end():]
        new = old[:m.start()] + text + ("\n" + tail if tail else "")
    else:
        new = old.rstrip() + "\n\n" + text
    with open(doc, "w") as f:
        f.write(new)


if __name__ == "__main__":
    main()
