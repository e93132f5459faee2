# SERVER.DBF on a share that many programs use at once: a lock taken on the server's own
# disk is busy, not damage; starts at once and starts beside whole-table replacements all
# come through with the table kept; what a cut-off replacement left is cleared.
import fcntl
import os
import struct
import subprocess
import threading
import time
import unittest

from kill_test import read_table
from kxrun import BIN
from smb_test import SHARE, SmbCase, setUpModule  # noqa: F401 (skips without samba)

ZERO = SHARE + "\\FIRME\\FIRMA-01\\2001"
DEFAULT = [ZERO, "01", "2001", "DEMO FIRMA ZA PROBNI RAD", "00", "Centralni šifarnik artikala",
           "00"]


class SharedTableTest(SmbCase):
    def kardonex(self, *args, **kw):
        return super().kardonex("--base", SHARE, *args, **kw)

    def table(self):
        return os.path.join(self.server.share, "tester", "SERVER.DBF")

    def argv(self, *exprs):
        return [BIN, "--root", self.root, "--base", SHARE, "--user", "tester", "--ui", "script",
                "eval"] + list(exprs)

    def hold_on_the_server(self, seconds):
        """A program on the server's own disk inside its write: a write lock over the
        table, let go after `seconds`."""
        fd = os.open(self.table(), os.O_RDWR)
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 1 << 62, 0))
        timer = threading.Timer(seconds, os.close, [fd])
        timer.start()
        self.addCleanup(timer.join)

    def test_a_lock_on_the_servers_disk_is_waited_for_then_busy(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        with open(self.table(), "rb") as f:
            before = f.read()
        cases = [
            # seconds held, exit status, boxes
            (0.5, 0, []),
            (8, 3, ["[CONFIRMBOX] Greška: 1003 [0, 16]"]),
        ]
        for held, status, boxes in cases:
            with self.subTest(held=held):
                self.hold_on_the_server(held)
                r = self.eval("__DB_PUT()", "DB_adresa")
                self.assertEqual(r.status, status, r.out)
                self.assertEqual([l for l in r.lines if l.startswith("[")], boxes)
                with open(self.table(), "rb") as f:
                    self.assertEqual(f.read(), before)

    def run_all(self, argvs):
        procs = [subprocess.Popen(a, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, text=True) for a in argvs]
        out = []
        for p in procs:
            o, e = p.communicate(timeout=300)
            out.append((p.returncode, o, e))
        return out

    def test_eight_first_starts_at_once_five_times(self):
        for round_ in range(5):
            with self.subTest(round=round_):
                for name in os.listdir(self.server.share):
                    subprocess.run(["rm", "-rf", os.path.join(self.server.share, name)])
                runs = self.run_all([self.argv("__DB_PUT()", "DB_adresa")] * 8)
                for status, out, err in runs:
                    self.assertEqual((out.splitlines(), err), (["=> NIL", '=> "%s"' % ZERO], ""))
                self.assertEqual(read_table(self.table())[1], [DEFAULT])

    def test_starts_beside_whole_table_replacements_keep_the_table(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        starts = int(os.environ.get("KX_SHARE_STARTS", "360"))
        replacements = int(os.environ.get("KX_SHARE_REPLACEMENTS", "100"))
        # The table made anew whole, beside the old one, and put in its place.
        replace = self.argv("__CREATE_SERVER()")
        start = self.argv("__DB_PUT()", "DB_adresa")
        every = (starts + replacements) // replacements
        argvs = [replace if i % every == 0 else start for i in range(starts + replacements)]
        failures = []
        for at in range(0, len(argvs), 40):  # forty programs at a time beside each other
            for (status, out, err), argv in zip(self.run_all(argvs[at:at + 40]), argvs[at:]):
                want = "=> NIL\n" if argv is replace else '=> NIL\n=> "%s"\n' % ZERO
                if (status, out) != (0, want):
                    failures.append((status, out, err))
        kinds = {}
        for status, out, err in failures:
            key = (status, out.splitlines()[-1][:120] if out else err[-120:])
            kinds[key] = kinds.get(key, 0) + 1
        self.assertEqual(kinds, {})
        self.assertEqual(read_table(self.table())[1], [DEFAULT])
        self.assertTrue(all(n in ("SERVER.DBF",) or n.startswith(".kx-")
                            for n in os.listdir(os.path.dirname(self.table()))))


if __name__ == "__main__":
    unittest.main()
