#!/usr/bin/python3
"""Local mail catcher for development and tests.

SMTP with AUTH PLAIN/LOGIN on a plain port and on an implicit-TLS port, and a
small JSON API to read what arrived:
  GET    /messages[?to=ADDRESS]   summaries, oldest first
  GET    /messages/<id>           one mail: raw, from, to, subject, text, html
  DELETE /messages                forget everything
  GET    /health
The SMTP password comes from the environment (MAILCATCHER_PASS), never argv.
Run with /usr/bin/python3 (python3-aiosmtpd, python3-cryptography).
"""
import argparse
import datetime
import email
import email.policy
import ipaddress
import json
import os
import signal
import ssl
import sys
import threading
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

MESSAGES = []
LOCK = threading.Lock()


def make_cert(cert_path, key_path):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "localhost")])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=3650))
        .add_extension(
            x509.SubjectAlternativeName(
                [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]
            ),
            critical=False,
        )
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .sign(key, hashes.SHA256())
    )
    old = os.umask(0o077)
    try:
        with open(key_path, "wb") as f:
            f.write(
                key.private_bytes(
                    serialization.Encoding.PEM,
                    serialization.PrivateFormat.PKCS8,
                    serialization.NoEncryption(),
                )
            )
    finally:
        os.umask(old)
    with open(cert_path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))


def parts_of(msg):
    text, html = "", ""
    for part in msg.walk():
        if part.is_multipart():
            continue
        ctype = part.get_content_type()
        try:
            content = part.get_content()
        except Exception:  # undecodable part: keep the raw payload
            content = part.get_payload(decode=True) or b""
            content = content.decode("utf-8", "replace")
        if isinstance(content, bytes):
            continue
        if ctype == "text/plain" and not text:
            text = content
        elif ctype == "text/html" and not html:
            html = content
    return text, html


def login_of(session):
    data = getattr(session, "auth_data", None)
    return data.login.decode() if isinstance(data, LoginPassword) else None


class Handler:
    def __init__(self, tls=False):
        self.tls = tls

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        text, html = parts_of(msg)
        record = {
            "id": uuid.uuid4().hex,
            "from": envelope.mail_from,
            "to": list(envelope.rcpt_tos),
            "subject": str(msg.get("Subject", "")),
            "headers": {k: str(v) for k, v in msg.items()},
            "text": text,
            "html": html,
            "raw": raw.decode("utf-8", "replace"),
            "authenticated_as": login_of(session),
            "tls": self.tls or session.ssl is not None,
            "received_at": datetime.datetime.now(datetime.timezone.utc).isoformat(),
        }
        with LOCK:
            MESSAGES.append(record)
        return "250 Message accepted for delivery"


def authenticator_for(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (
            isinstance(auth_data, LoginPassword)
            and auth_data.login.decode() == user
            and auth_data.password.decode() == password
        )
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    return check


class Api(BaseHTTPRequestHandler):
    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urlparse(self.path)
        if url.path == "/health":
            return self.reply(200, {"status": "ok"})
        if url.path == "/messages":
            to = parse_qs(url.query).get("to", [None])[0]
            with LOCK:
                items = [
                    {k: m[k] for k in ("id", "from", "to", "subject", "received_at")}
                    for m in MESSAGES
                    if to is None or to.lower() in (t.lower() for t in m["to"])
                ]
            return self.reply(200, items)
        if url.path.startswith("/messages/"):
            mid = url.path.split("/", 2)[2]
            with LOCK:
                found = next((m for m in MESSAGES if m["id"] == mid), None)
            return self.reply(200, found) if found else self.reply(404, {"error": "not found"})
        self.reply(404, {"error": "not found"})

    def do_DELETE(self):
        if urlparse(self.path).path == "/messages":
            with LOCK:
                MESSAGES.clear()
            return self.reply(200, {"deleted": True})
        self.reply(404, {"error": "not found"})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--smtp-port", type=int)
    ap.add_argument("--smtps-port", type=int)
    ap.add_argument("--api-port", type=int)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user")
    ap.add_argument("--make-cert", action="store_true", help="only write --cert/--key and exit")
    args = ap.parse_args()
    if args.make_cert:
        make_cert(args.cert, args.key)
        return 0
    password = os.environ.get("MAILCATCHER_PASS", "")
    if not args.user or not password:
        print("mailcatcher: --user and MAILCATCHER_PASS are required", file=sys.stderr)
        return 2
    auth = authenticator_for(args.user, password)
    plain = Controller(
        Handler(), hostname=args.host, port=args.smtp_port,
        authenticator=auth, auth_require_tls=False, auth_required=True,
    )
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    tls = Controller(
        Handler(tls=True), hostname=args.host, port=args.smtps_port, ssl_context=ctx,
        authenticator=auth, auth_require_tls=False, auth_required=True, server_hostname="localhost",
    )
    plain.start()
    tls.start()
    api = ThreadingHTTPServer((args.host, args.api_port), Api)
    api.daemon_threads = True

    def stop(*_):
        threading.Thread(target=api.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print(f"mailcatcher: smtp {args.smtp_port}, smtps {args.smtps_port}, api {args.api_port}", flush=True)
    try:
        api.serve_forever()
    finally:
        plain.stop()
        tls.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
