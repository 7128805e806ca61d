#!/usr/bin/env python3
"""Serves the web build on this machine, the way a site would: the stored brotli or gzip form for
browsers that ask for it (gzip made here when none is stored),
the right types for .wasm and .data, and "/kelvano/" (where the game's exit sends the page).

    python3 tools/web/serve.py build-web [--port 8080] [--host 127.0.0.1]

Prints "serving http://HOST:PORT/kelvano.html" once it listens (port 0 picks a free one).
"""
import argparse
import gzip
import http.server
import os
import sys
import threading

TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".html": "text/html; charset=utf-8",
    ".data": "application/octet-stream",
    ".svg": "image/svg+xml",
}
EXIT_PAGE = b"<!doctype html><title>Kelvano</title><p>You left the game.</p>\n"


class cache:
    """Whole files, and the gzip forms of those asked for in gzip, read once per change of the file."""

    def __init__(self):
        self.lock = threading.Lock()
        self.files = {}

    def get(self, path, packed=False):
        stat = os.stat(path)
        key = (stat.st_mtime_ns, stat.st_size, packed)
        with self.lock:
            hit = self.files.get(path)
            if hit and hit[0] == key:
                return hit[1]
        with open(path, "rb") as f:
            body = f.read()
        if packed:
            body = gzip.compress(body, compresslevel=6)
        with self.lock:
            self.files[path] = (key, body)
        return body


def handler_for(root, files):
    class handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def do_HEAD(self):
            self.answer(head=True)

        def do_GET(self):
            self.answer(head=False)

        def send_body(self, status, ctype, body, head, encoding=None):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-cache")
            if encoding:
                self.send_header("Content-Encoding", encoding)
                self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            if not head:
                self.wfile.write(body)

        def answer(self, head):
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            if path in ("/kelvano", "/kelvano/"):
                return self.send_body(200, TYPES[".html"], EXIT_PAGE, head)
            if path == "/":
                path = "/kelvano.html"
            name = path.lstrip("/")
            # Only plain names of files directly in the build folder.
            if not name or "/" in name or "\\" in name or name.startswith("."):
                return self.send_body(404, "text/plain", b"not found\n", head)
            full = os.path.join(root, name)
            if not os.path.isfile(full):
                return self.send_body(404, "text/plain", b"not found\n", head)
            ctype = TYPES.get(os.path.splitext(name)[1], "application/octet-stream")
            accepted = [e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")]
            # The forms written by tools/web/precompress.js, while they are not older than the file.
            for encoding, suffix in (("br", ".br"), ("gzip", ".gz")):
                stored = full + suffix
                if encoding in accepted and os.path.isfile(stored) and \
                        os.stat(stored).st_mtime_ns >= os.stat(full).st_mtime_ns:
                    return self.send_body(200, ctype, files.get(stored), head, encoding=encoding)
            if "gzip" in accepted:
                return self.send_body(200, ctype, files.get(full, packed=True), head, encoding="gzip")
            return self.send_body(200, ctype, files.get(full), head)

    return handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    root = os.path.abspath(args.folder)
    if not os.path.isfile(os.path.join(root, "kelvano.html")):
        sys.exit(f"No kelvano.html in {root}: build the web build first (bash build.sh web)")
    server = http.server.ThreadingHTTPServer((args.host, args.port), handler_for(root, cache()))
    host, port = server.server_address[:2]
    print(f"serving http://{host}:{port}/kelvano.html", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
