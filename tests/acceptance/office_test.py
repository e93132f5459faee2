# An office on a file server of the tests' own: the server that goes while the main window
# is open, said wherever it is met, and two users naming a new firm at the same moment.
import os
import subprocess
import unittest

import sambaserver
from kxrun import BIN, KardonexCase

SHARE = "\\\\SRV\\KARDONEX"
YEAR = SHARE + "\\FIRME\\FIRMA-01\\2026"


def setUpModule():
    reason = sambaserver.install_missing()
    if reason:
        raise unittest.SkipTest(reason)


class OfficeCase(KardonexCase):
    """One client machine in mode ADS against a server with the years 2001, 2025 and 2026."""

    def setUp(self):
        super().setUp()
        self.server = sambaserver.SambaServer()
        self.addCleanup(self.server.close)
        self.server.start()
        self.write(self.base("ADS"), "")
        self.write(self.base("server.net"), "SRV")
        self.write(os.path.join(self.root, "srv.password"), sambaserver.PASSWORD + "\n", 0o600)
        self.write(os.path.join(self.root, "servers.ini"),
                   self.server.servers_ini(credentials="srv.password"))
        for year in ("2001", "2025", "2026"):
            os.makedirs(os.path.join(self.server.share, "FIRME", "FIRMA-01", year))
        os.makedirs(os.path.join(self.server.share, "tester"))

    def base(self, *parts):
        return self.host("c", "KARDONEX", *parts)

    def write(self, path, text, mode=None):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="") as f:
            f.write(text)
        if mode is not None:
            os.chmod(path, mode)

    def env(self):
        return {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}

    def admin_until(self, first, until, then):
        """kardonex admin: the answers `first`, the server stopped once a transcript line
        begins with `until`, then the answers `then`; the whole transcript and the status."""
        argv = [BIN, "--root", self.root, "--user", "tester", "--computer", "PC7", "--ui",
                "script", "admin"]
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=self.env())
        proc.stdin.write(first)
        proc.stdin.flush()
        before = []
        for line in proc.stdout:
            before.append(line)
            if line.startswith(until):
                break
        self.server.stop()
        out, err = proc.communicate(then, timeout=120)
        return "".join(before) + out, err, proc.returncode


class ServerGoneTest(OfficeCase):
    def setUp(self):
        super().setUp()
        r = self.kardonex("set-admin-code", answers="tajna\ntajna\n")
        self.assertEqual(r.status, 0, r.out + r.err)
        r = self.eval("__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())",
                      "PROVERI_PRISTUP_SERVERU()", '__CREATE_SERVER_UPIS("%s")' % YEAR)
        self.assertEqual(r.status, 0, r.out + r.err)

    def test_the_server_that_goes_is_said_wherever_it_is_met(self):
        years = "press Godina\n"
        remove = "row 2\nkey -\n"  # 2025
        cases = [
            # name, answers before, the line at which the server goes, answers after,
            # the folder each box names (one box a folder)
            ("removing and adding, the list open", years, "[DIALOG] POSLOVNE GODINE",
             remove + "key +\nkey Esc\n", [SHARE + "\\FIRME\\FIRMA-01\\2025",
                                           SHARE + "\\FIRME\\FIRMA-01"]),
            ("removing, gone after the yes", years + remove + "text tajna\n",
             "[F_ND] Brisanje Godine 2025", "yes\nkey Esc\n",
             [SHARE + "\\FIRME\\FIRMA-01\\2025"]),
            ("adding, gone after the number", years + "key +\ntext tajna\nyes\n",
             "[EUPIS] DODAJ GODINU", "2027\nkey Esc\n", [SHARE + "\\FIRME\\FIRMA-01\\2027"]),
            ("the firm's marks", "", "[DIALOG] ADS | Fajl server", "press Firma\n", [YEAR]),
        ]
        with open(self.base("tester", "SERVER.DBF"), "rb") as f:
            table = f.read()
        for name, first, until, then, folders in cases:
            with self.subTest(name):
                if not self.server.proc:
                    self.server.start()
                out, err, status = self.admin_until(first, until, then + "close\n")
                self.assertEqual(status, 3, out + err)
                self.assertTrue(out.rstrip().endswith("(program ended: QUIT_QUIT)"), out)
                boxes = [b for b in out.split("\n[") if b.startswith("C__GRESKA] SERVER NIJE")]
                self.assertEqual(len(boxes), len(folders), out)
                for box, folder in zip(boxes, folders):
                    lines = box.splitlines()
                    self.assertEqual(lines[0], 'C__GRESKA] SERVER NIJE DOSTUPAN [13, "V"]')
                    self.assertEqual(lines[1], "  Deljeni folder %s nije dostupan:" % SHARE)
                    self.assertIn("127.0.0.1:%d" % self.server.port, lines[2])  # the cause
                    self.assertIn("       " + folder, lines)
                    self.assertIn("  Kada server bude dostupan, pokušajte ponovo.", lines)
                for wrong in ("Greška u podacima", "Nema foldera baze podataka", "PREKID PROGRAMA",
                              "Obrisana poslovna godina", "Otvorena je"):
                    self.assertNotIn(wrong, out)
                # Told before the password when the server is gone already.
                if until == "[DIALOG] POSLOVNE GODINE":
                    self.assertNotIn("[C__SIFRA]", out)
                self.assertTrue(os.path.isdir(
                    os.path.join(self.server.share, "FIRME", "FIRMA-01", "2025")))
                self.assertFalse(os.path.exists(
                    os.path.join(self.server.share, "FIRME", "FIRMA-01", "2027")))
                with open(self.base("tester", "SERVER.DBF"), "rb") as f:
                    self.assertEqual(f.read(), table, "SERVER.DBF as it was")

    def test_an_address_that_cannot_be_reached_gives_its_hints_and_the_cause(self):
        self.write(self.base("DBF", "SERVER.NET"), SHARE + "\\FIRME\\FIRMA-01\\2025")
        out, err, status = self.admin_until(
            "", "[DIALOG] ADS | Fajl server",
            "press Aktiviraj Pasivnu Radnu Bazu Podataka\nyes\nclose\n")
        self.assertEqual(status, 3, out + err)
        box = out[out.index("[C_GRESKA] KONEKCIJA NA OVU BAZU PODATAKA NIJE MOGUĆA"):]
        box = box.split("\n[")[0].splitlines()
        # The hints as they stand, then why: the server is not reached.
        self.assertEqual(box[7:], [
            "  Postavi ime računara SERVER na: SRV",
            "  Postavi SERVEROV folder: KARDONEX",
            "  kao deljeni (shared) folder bez ograničenja pristupa",
            "   ",
            "  Deljeni folder %s nije dostupan:" % SHARE,
            box[12]])
        self.assertIn("127.0.0.1:%d" % self.server.port, box[12])
        self.assertIn('display "%s"' % YEAR, out.split("(program ended")[0].rsplit("[DIALOG]", 1)[1])


if __name__ == "__main__":
    unittest.main()
