# The writers of SERVER.DBF and SERVER.NET with the base folder on a share reached over
# SMB: killed, or refused by the server, at each change in turn (each step of a replacement
# among them), the next start finds the whole old record or the whole new one and keeps it.
import os
import shutil
import subprocess
import tempfile
import unittest

import kill_test
from kill_test import ENDED, read_table
from kxrun import BIN
from smb_test import SHARE, SmbCase, setUpModule  # noqa: F401 (skips without samba)


ZERO = SHARE + "\\FIRME\\FIRMA-01\\2001"
DEFAULT = (ZERO, "01", "2001", "DEMO FIRMA ZA PROBNI RAD", "00", "Centralni šifarnik artikala",
           "00")


class SmbKillTest(kill_test.KillTest, SmbCase):
    # In mode LOC with the base folder on the share, the next start accepts its \\FIRME only.
    FIRME = SHARE + "\\FIRME\\"

    def year_folder(self, firm, year):
        return os.path.join(self.server.share, "FIRME", "FIRMA-" + firm, year)

    def kardonex(self, *args, **kw):
        return super().kardonex("--base", SHARE, *args, **kw)

    def after_kill(self):
        # The name may be missing between the first two steps of a replacement: whoever
        # opens it next puts the kept copy back.
        self.assertEqual(self.eval("__P_SERVER()").status, 0)

    def table(self):
        return os.path.join(self.server.share, "tester", "SERVER.DBF")

    def test_create(self):
        old = (self.FIRME + "FIRMA-07\\2017", "07", "2017", "STARA FIRMA", "01", "Stari objekat", "01")
        self.upis(old[0], old[1], old[3], old[2], old[4], old[5], old[6])
        points = self.kill_at_every_point("__CREATE_SERVER()",
                                          lambda n: self.next_start_sees(n, old, DEFAULT))
        self.assertGreater(points, 3)  # the three steps of the replacement among them
        self.assertEqual(read_table(self.table())[1], [list(DEFAULT)])
        self.report("__CREATE_SERVER on the share", points)

    def kill_before_every_send(self, expr, check, answers="", server=False):
        """Runs expr ended just before its 1st, 2nd, ... send to the server until it runs
        through; check(n) looks at what was left and puts the start back. server: the
        server is killed there instead, and started again for check."""
        cc = shutil.which("cc") or shutil.which("gcc")
        if not cc:
            self.skipTest("no C compiler for the send counter")
        lib = os.path.join(tempfile.mkdtemp(dir=self.root), "sendkill.so")
        subprocess.run([cc, "-shared", "-fPIC", "-o", lib,
                        os.path.join(os.path.dirname(__file__), "sendkill.c"), "-ldl"], check=True)
        # A sanitizer build wants its runtime first among the preloaded libraries.
        linked = subprocess.run(["ldd", BIN], capture_output=True, text=True).stdout
        for line in linked.splitlines():
            if "libasan" in line and "=>" in line:
                lib = line.split("=>")[1].split()[0] + ":" + lib
        n = 0
        while True:
            n += 1
            env = {"LD_PRELOAD": lib, "KX_KILL_SEND": str(n)}
            if server:
                env["KX_KILL_GROUP"] = str(self.server.proc.pid)  # smbd leads its own group
            r = self.eval(expr, answers=answers, env=env)
            if server:
                try:
                    self.server.proc.wait(timeout=2)
                except subprocess.TimeoutExpired:  # the run was through before that send
                    self.assertEqual(r.status, 0, r.out + r.err)
                    return n - 1
                self.server.proc = None
                self.server.start()
            elif r.status != ENDED:
                self.assertEqual(r.status, 0, r.out + r.err)
                return n - 1
            with self.subTest(send=n):
                check(n)
            self.assertLess(n, 400)

    def test_killed_before_each_send_of_a_replacement(self):
        # An old table of five fields, given the new structure: a replacement whose new
        # table holds the old record, which no default table would. The client ended
        # before each of its sends, then the server killed at each of them.
        fields5 = [("DB_ADRESA_", 140), ("DB_FIRMA_", 2), ("DB_GODINA_", 4), ("DB_NAZIV_", 140),
                   ("DB_OBJEKT_", 2)]
        old = [self.FIRME + "FIRMA-05\\2013", "05", "2013", "STARA FIRMA", "03"]
        before = kill_test.dbf_bytes(fields5, [old])

        def check(n):
            r = self.eval("__P_SERVER()")
            self.assertEqual(r.status, 0, "send %d: %s" % (n, r.out))
            table = read_table(self.table())
            self.assertIsNotNone(table, "send %d" % n)
            self.assertEqual(table[1], [old + [""] * (len(table[0]) - 5)], "send %d" % n)
            with open(self.table(), "wb") as f:
                f.write(before)

        for server, who in ((False, "on the share, sends"), (True, "the server killed at each send")):
            with self.subTest(server=server):
                with open(self.table(), "wb") as f:
                    f.write(before)
                sends = self.kill_before_every_send("__CREATE_SERVER_IZMENI()", check,
                                                    server=server)
                self.assertGreater(sends, 10)
                self.report("__CREATE_SERVER_IZMENI, " + who, sends)

    def test_killed_before_each_send_of_a_record_write(self):
        old = (self.FIRME + "FIRMA-07\\2017", "07", "2017", "STARA FIRMA", "01", "Stari objekat", "01")
        new = (self.FIRME + "FIRMA-05\\2013", "05", "2013", "NOVA FIRMA", "03", "Objekat tri", "02")
        self.upis(old[0], old[1], old[3], old[2], old[4], old[5], old[6])
        with open(self.table(), "rb") as f:
            before = f.read()

        def check(n):
            self.next_start_sees(n, old, new)
            with open(self.table(), "wb") as f:
                f.write(before)

        expr = '__CREATE_SERVER_UPIS("%s", "%s", "%s", "%s", "%s", "%s", "%s")' % (
            new[0], new[1], new[3], new[2], new[4], new[5], new[6])
        sends = self.kill_before_every_send(expr, check)
        self.assertGreater(sends, 5)
        self.report("__CREATE_SERVER_UPIS on the share, sends", sends)

    def test_a_server_fault_at_each_change_keeps_the_old_record_or_the_new(self):
        old = (self.FIRME + "FIRMA-07\\2017", "07", "2017", "STARA FIRMA", "01", "Stari objekat", "01")
        new = DEFAULT
        self.upis(old[0], old[1], old[3], old[2], old[4], old[5], old[6])
        with open(self.table(), "rb") as f:
            before = f.read()
        # The whole table replaced: the three steps on the share are changes of their own.
        expr = '__CREATE_SERVER()'
        n = 0
        while True:
            n += 1
            r = self.eval(expr, env={"KARDONEX_FAULT": "anychange:%d:EIO" % n})
            with self.subTest(fault_point=n):
                self.next_start_sees(n, old, new)
            if "anychange" not in r.err and r.status == 0 and n > 12:
                break
            with open(self.table(), "wb") as f:
                f.write(before)
            self.assertLess(n, 60)

    def test_server_net_on_the_share_keeps_the_old_address_or_the_new(self):
        self.assertEqual(self.eval('VIDI_DBASE_MREZNU_ADRESU()').status, 0)
        net = os.path.join(self.server.share, "DBF", "SERVER.NET")
        with open(net, "w") as f:
            f.write(self.FIRME + "FIRMA-07\\2017")
        n = 0
        while True:
            n += 1
            r = self.eval('ZADAJ_DBASE_MREZNUADRESU("SERVER.NET")',
                          answers="text %sFIRMA-05\\2013\npress OK\n" % self.FIRME,
                          env={"KARDONEX_FAULT": "anychange:%d:end" % n})
            if r.status != ENDED:
                break
            r = self.eval("VIDI_DBASE_MREZNU_ADRESU()")
            with self.subTest(kill_point=n):
                self.assertIn(r.results()[-1], ['"%sFIRMA-07\\2017"' % self.FIRME,
                                                '"%sFIRMA-05\\2013"' % self.FIRME])
            with open(net, "w") as f:
                f.write(self.FIRME + "FIRMA-07\\2017")
            self.assertLess(n, 60)
        self.assertGreater(n, 3)
        with open(net) as f:
            self.assertEqual(f.read(), self.FIRME + "FIRMA-05\\2013")



if __name__ == "__main__":
    unittest.main()
