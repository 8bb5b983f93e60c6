#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 only, until Ctrl-C: serve.py FOLDER [PORT] (port 0: any free one)."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


folder, port = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 8020
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
except OSError as error:
    sys.exit(f"serve.py: cannot serve on 127.0.0.1:{port}: {error.strerror} (another port: WEB_PORT=8021)")
with server:
    print(f"Open http://127.0.0.1:{server.server_port}/ in a browser (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        print("\nStopped.")
