#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 only, until Ctrl-C (exit status 130): serve.py FOLDER [PORT]
(port 0: any free one). Files only, and only files inside FOLDER: no folder listings, and
a path that names no file (one with a NUL byte too) or that leads outside the folder
through a symbolic link gets 404."""
import functools
import http.server
import os
import re
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}
    # The index files a folder is served by, as the base class looks for them.
    index_pages = ("index.html", "index.htm")

    def inside(self, path):
        """Whether the path, every link followed, stays in the served folder."""
        root = os.path.realpath(self.directory)
        real = os.path.realpath(path)
        return real == root or real.startswith(root.rstrip(os.sep) + os.sep)

    def send_head(self):
        path = self.translate_path(self.path)
        # A folder is served by its index file, which must stay inside as well.
        shown = [path] + [os.path.join(path, index) for index in self.index_pages if os.path.isdir(path)]
        if "\0" in path or not all(self.inside(p) for p in shown if os.path.lexists(p)):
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
    # ASCII digits only: str.isdigit() takes "²" (which int() refuses) and "٣" (which it reads as 3).
    if not re.fullmatch(r"[0-9]{1,5}", port) or int(port) > 65535:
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
