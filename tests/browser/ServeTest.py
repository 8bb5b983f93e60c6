#!/usr/bin/env python3
"""web/serve.py as the demo and a maintainer run it: only files inside its folder are
served (a symbolic link leading out gets 404, as a folder listing does), and a port that
is no number of ASCII digits up to 65535 ends it at once with one line and no traceback.
Run as: ServeTest.py SERVE_PY"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

SERVE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../web/serve.py")


def status(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, b""


class Serve(unittest.TestCase):
    def test_only_files_inside_the_folder_are_served(self):
        with tempfile.TemporaryDirectory() as top:
            site, other = os.path.join(top, "site"), os.path.join(top, "other")
            os.makedirs(os.path.join(site, "sub"))
            os.makedirs(other)
            for path, text in (("site/index.html", "page"), ("site/sub/in.txt", "inside"), ("secret.txt", "secret"),
                               ("other/index.html", "secret page")):
                with open(os.path.join(top, path), "w") as f:
                    f.write(text)
            os.symlink("../secret.txt", os.path.join(site, "leak.txt"))
            os.symlink("..", os.path.join(site, "up"))
            os.symlink("sub", os.path.join(site, "alias"))
            os.symlink("../other", os.path.join(site, "elsewhere"))
            os.symlink(os.path.join(top, "secret.txt"), os.path.join(site, "sub", "deep.txt"))
            server = subprocess.Popen([sys.executable, SERVE, site, "0"], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True)
            try:
                url = re.search(r"http://127\.0\.0\.1:\d+/", server.stdout.readline()).group(0)
                cases = [("", 200, b"page"), ("index.html", 200, b"page"), ("sub/in.txt", 200, b"inside"),
                         ("alias/in.txt", 200, b"inside"),  # a link that stays inside
                         ("leak.txt", 404, b""), ("up/secret.txt", 404, b""), ("sub/deep.txt", 404, b""),
                         ("elsewhere/", 404, b""),  # a folder outside, served by its index file
                         ("elsewhere/index.html", 404, b""), ("sub/", 404, b""), ("%2e%2e/secret.txt", 404, b"")]
                for path, code, body in cases:
                    with self.subTest(path=path):
                        self.assertEqual(status(url + path), (code, body))
            finally:
                server.terminate()
                _, errors = server.communicate(timeout=10)
            self.assertEqual(errors, "")

    def test_a_port_of_anything_but_ascii_digits_is_one_line(self):
        with tempfile.TemporaryDirectory() as site:
            for port in ["\u00b2", "\u0663", "\uff18\uff10", "abc", "-1", "+80", " 80", "70000", "65536", "9" * 5000, ""]:
                with self.subTest(port=port):
                    run = subprocess.run([sys.executable, SERVE, site, port], capture_output=True, text=True, timeout=20)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertNotIn("Traceback", run.stderr)
                    self.assertEqual(len(run.stderr.strip().splitlines()), 1, run.stderr)
                    self.assertIn("the port must be a number from 0 to 65535", run.stderr)
                    self.assertEqual(run.stdout, "")


if __name__ == "__main__":
    unittest.main()
