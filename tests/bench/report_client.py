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
    # load lines by number of rows, then by side (cpp, cpp-qjson, js)
    loads = {}
    converts = {}
    raw, apply, latency, gbench = None, None, None, {}
    checks = {}
    for d in lines:
        kind = d.get("kind")
        if kind in ("load", "load-qjson"):
            n = d["rows"]
            loads.setdefault(n, {}).setdefault(d["side"], []).extend(d["samples_ms"])
            checks.setdefault(n, set()).add(d["checksum"])
            if d["side"].startswith("cpp"):
                converts.setdefault((n, d["side"]), []).append(d["convert_median_ms"])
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
    if not loads or apply is None or latency is None:
        sys.exit("report_client: results are incomplete")
    for n, sides in loads.items():
        if "cpp" not in sides or "js" not in sides:
            sys.exit(f"report_client: the {n:,}-row load lacks a side")
        if len(checks[n]) != 1:
            sys.exit(f"report_client: the clients read different data at {n:,} rows: {sorted(checks[n])}")

    rows = min(loads)
    med = lambda n, side: pct(loads[n][side], 0.5)
    conv = lambda n, side: sorted(converts[(n, side)])[len(converts[(n, side)]) // 2]
    cpp_med, js_med = med(rows, "cpp"), med(rows, "js")
    ratio = js_med / cpp_med
    raw_med = pct(raw, 0.5) if raw else None
    lat_p50, lat_p99 = latency["median_ms"], latency["p99_ms"]
    verdict = lambda ok: "met" if ok else "**missed**"

    table = [
        "| Measure | median / p50 | p99 | Goal | |",
        "|---|---|---|---|---|",
    ]
    for n in sorted(loads):
        sides = loads[n]
        r = med(n, "js") / med(n, "cpp")
        goal = "≥ 2×" if n == rows else ""
        table += [
            f"| Load {n:,} expenses into records, ours (ms) | {fmt(med(n, 'cpp'))} | {fmt(pct(sides['cpp'], 0.99))} | | |",
            f"| Load {n:,} expenses into records, official JavaScript client (ms) | {fmt(med(n, 'js'))} | {fmt(pct(sides['js'], 0.99))} | | |",
            f"| Speed-up at {n:,} rows, ours over JavaScript (median) | {r:.2f}× | | {goal} | {verdict(r >= 2) if goal else ''} |",
        ]
        if "cpp-qjson" in sides:
            table.append(
                f"| The same {n:,} with the earlier path (`QJsonDocument` + `fromMap`), ours (ms) "
                f"| {fmt(med(n, 'cpp-qjson'))} | {fmt(pct(sides['cpp-qjson'], 0.99))} | | |")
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

    runs = {s: len(v) for s, v in loads[rows].items()}
    notes = []
    raw_line = next((d for d in lines if d.get("kind") == "raw"), None)
    if raw_med is not None:
        parse_med = raw_line.get("parse_median_ms", 0.0)
        fast_med = raw_line.get("fast_parse_median_ms", 0.0)
        build = max(0.0, conv(rows, "cpp") - fast_med)
        notes.append(
            f"Where our load's time goes (medians, {rows:,} rows): {fmt(raw_med)} ms until the whole "
            f"body ({raw_line['bytes']:,} bytes) has arrived, which both clients wait for alike; "
            f"{fmt(fast_med)} ms in simdjson (`JsonRows::parse`, timed alone on the same text); "
            f"{fmt(build)} ms building the records from the parsed values (`forEachField`, strings, "
            f"dates read by hand). The JavaScript client spends "
            f"{fmt(max(0.0, js_med - raw_med))} ms after the same wait.")
        if "cpp-qjson" in loads[rows]:
            notes.append(
                f"The earlier path on the same answers: Qt's parser alone needs {fmt(parse_med)} ms "
                f"(`QJsonDocument::fromJson`), and building the records from `QJsonObject`s "
                f"(`fromMap`) {fmt(max(0.0, conv(rows, 'cpp-qjson') - parse_med))} ms more.")
        if ratio < 2:
            notes.append(
                f"The 2× goal is missed in this run: half of the JavaScript client's time is "
                f"{fmt(js_med / 2)} ms and the body alone takes {fmt(raw_med)} ms to arrive; a "
                f"client that cost nothing after the body would be {js_med / raw_med:.2f}× faster.")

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
        "  then every row turned into a record (C++: an `Expense` struct with `QDate`/`QDateTime`,",
        "  built by `executeRows()` from the answer read in place; JavaScript: a plain object with",
        "  `Date`s), timed from the request to the last record; 3 warm-up reads per process, then",
        f"  {runs['cpp']} timed reads per side in all; then the studio grows to {max(loads):,} expenses",
        f"  and the load is timed again ({len(loads[max(loads)]['cpp'])} reads per side);",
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
