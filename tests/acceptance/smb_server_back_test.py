# A server that is back after a stop is used at the next try of the same process: a host
# keeps the library loaded while the server stops and starts again.
import os
import subprocess
import sys
import unittest

import sambaserver
from kxrun import KardonexCase

SHARE = "\\\\SRV\\KARDONEX"
LIB = os.environ.get("KARDONEX_LIB") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "libkardonexs.so")

# A host that keeps the library loaded: it evaluates each line it reads and answers
# "@@ STATUS RESULT" on a line of its own (the boxes of the script backend come between).
DRIVER = r"""
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.kx_set_option.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.kx_eval.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
for name, value in zip(sys.argv[2::2], sys.argv[3::2]):
    assert lib.kx_set_option(name.encode(), value.encode()) == 0
for line in sys.stdin:
    buf = ctypes.create_string_buffer(65536)
    status = lib.kx_eval(line.strip().encode(), buf, len(buf))
    sys.stdout.write("@@ %d %s\n" % (status, buf.value.decode()))
    sys.stdout.flush()
"""


def setUpModule():
    sambaserver.require_samba()


class ServerComesAndGoesTest(KardonexCase):
    def setUp(self):
        super().setUp()
        self.server = sambaserver.own_server(self)
        os.makedirs(os.path.join(self.server.share, "FIRME", "FIRMA-01", "2001"))
        self.server.configure(self.root)

    def host_process(self):
        args = [sys.executable, "-c", DRIVER, os.path.abspath(LIB), "root", self.root,
                "user", "tester", "computer", "PC7"]
        proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                env={k: v for k, v in os.environ.items()
                                     if not k.startswith("KARDONEX_")})
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.stdin.close)

        def ask(expr):
            proc.stdin.write(expr + "\n")
            proc.stdin.flush()
            for line in proc.stdout:
                if line.startswith("@@ "):
                    return line[3:].rstrip("\n")
            self.fail("the host ended")
        return ask

    def test_a_server_that_is_back_is_used_at_the_next_try(self):
        ask = self.host_process()
        try_folder = 'POSTOJI_LI_FOLDER("%s\\FIRME\\FIRMA-01\\2001")' % SHARE
        self.assertEqual(ask(try_folder), "0 0")
        cases = [
            # name, whether a try meets the stopped server
            ("a failing try while it is stopped", True),
            ("a restart between two tries", False),
        ]
        for name, try_while_down in cases:
            with self.subTest(name):
                self.server.stop()
                if try_while_down:
                    self.assertEqual(ask(try_folder), "0 1")
                self.server.start()
                self.assertEqual(ask(try_folder), "0 0")


if __name__ == "__main__":
    unittest.main()
