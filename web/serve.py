#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 only, until Ctrl-C (exit status 130): serve.py FOLDER [PORT]
(port 0: any free one). Files only: no folder listings, and a path that names no file (one
with a NUL byte too) gets 404."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def send_head(self):
        if "\0" in self.translate_path(self.path):
            self.send_error(404, "File not found")
            return None
        return super().send_head()

    def list_directory(self, path):
        self.send_error(404, "File not found")
        return None

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: serve.py FOLDER [PORT]")
    folder, port = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "8020"
    if not port.isdigit() or int(port) > 65535:
        sys.exit(f"serve.py: the port must be a number from 0 to 65535, not {port!r}")
    port = int(port)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=folder))
    except OSError as error:
        sys.exit(f"serve.py: cannot serve on 127.0.0.1:{port}: {error.strerror} (another port: WEB_PORT=8021)")
    with server:
        print(f"Open http://127.0.0.1:{server.server_port}/ in a browser (Ctrl-C stops)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            print("\nStopped.", flush=True)
            sys.exit(130)


if __name__ == "__main__":
    main()
