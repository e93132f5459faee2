# An office on a file server of the tests' own: the server that goes while the main window
# is open, said wherever it is met, and two users naming a new firm at the same moment.
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import sambaserver
from kxrun import BIN, KardonexCase

SHARE = "\\\\SRV\\KARDONEX"
YEAR = SHARE + "\\FIRME\\FIRMA-01\\2026"


def dbf_names(path):
    """The NAZIV of every record of a DBF table, read straight from its bytes."""
    with open(path, "rb") as f:
        data = f.read()
    count, header, width = struct.unpack("<IHH", data[4:12])
    fields, at = [], 32
    while data[at] != 0x0D:
        fields.append((data[at:at + 11].split(b"\0")[0].decode(), data[at + 16]))
        at += 32
    names = []
    for n in range(count):
        rec, pos = data[header + n * width:header + (n + 1) * width], 1
        for name, size in fields:
            if name == "NAZIV":
                names.append(rec[pos:pos + size].decode("cp1250").strip())
            pos += size
    return names


def setUpModule():
    sambaserver.require_samba()


class OfficeCase(KardonexCase):
    """One client machine in mode ADS against a server with the years 2001, 2025 and 2026."""

    def setUp(self):
        super().setUp()
        self.server = sambaserver.own_server(self)
        self.server.client_machine(self.root)
        for year in ("2001", "2025", "2026"):
            os.makedirs(os.path.join(self.server.share, "FIRME", "FIRMA-01", year))
        os.makedirs(os.path.join(self.server.share, "tester"))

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


class TwoClientsTest(OfficeCase):
    """Two users confirm a firm name at the same moment in a year without FIRMA.DBF."""

    def prepare(self, root, user, address):
        r = self.kardonex("--root", root, "eval", "__DB_PUT()", "SERVER_DRIVE()",
                          '__CREATE_SERVER_UPIS("%s")' % address, root=False, user=user)
        self.assertEqual(r.status, 0, r.out + r.err)

    def race(self, clients, table, rounds):
        """clients: (root, user) each; both wait in the name entry, then both confirm."""
        for n in range(rounds):
            if os.path.exists(table):
                os.remove(table)
            names = ["ALFA %d" % n, "BETA %d" % n]
            procs = []
            for root, user in clients:
                argv = [BIN, "--root", root, "--user", user, "--computer", "PC7", "--ui",
                        "script", "admin"]
                p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=self.env())
                p.stdin.write("press Firma\n")
                p.stdin.flush()
                procs.append(p)
            # Both have begun in a year without the table and wait for the name.
            heads = []
            for p in procs:
                head = []
                for line in p.stdout:
                    head.append(line)
                    if line.startswith("[XC_KEDIT] FIRMA - naziv firme"):
                        break
                heads.append("".join(head))
                self.assertIn("[XC_KEDIT] FIRMA - naziv firme", heads[-1])
            for p, name in zip(procs, names):
                p.stdin.write("text %s\nclose\n" % name)
                p.stdin.flush()
            outs = []
            for p, head in zip(procs, heads):
                out, err = p.communicate(timeout=120)
                self.assertEqual(p.returncode, 3, head + out + err)
                outs.append(out)
            stored = dbf_names(table)
            self.assertEqual(len(stored), 1, stored)
            self.assertIn(stored[0], names)
            winner = names.index(stored[0])
            loser = 1 - winner
            told = "[XC_KEDIT] FIRMA [13]\n  Drugi korisnik je u isto vreme upisao naziv firme:"
            self.assertNotIn(told, outs[winner])
            self.assertIn(told + "\n       %s\n   \n  Naziv %s nije upisan.\n"
                          % (names[winner], names[loser]), outs[loser])
            # Both windows show the name that stands.
            for out in outs:
                last = out.rsplit("[DIALOG] ", 1)[1]
                self.assertIn('display "01 - %s - 2026"' % names[winner], last, out)

    def test_on_the_local_volume(self):
        os.remove(self.base("ADS"))
        year = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2026"
        os.makedirs(self.base("FIRME", "FIRMA-01", "2026"))
        for user in ("tester", "tester2"):
            self.prepare(self.root, user, year)
        self.race([(self.root, "tester"), (self.root, "tester2")],
                  self.base("FIRME", "FIRMA-01", "2026", "FIRMA.DBF"), 8)

    def test_on_the_share_from_two_machines(self):
        other = tempfile.mkdtemp(prefix="kx-accept-")
        self.addCleanup(shutil.rmtree, other, True)
        for name in ("servers.ini", "srv.password"):
            shutil.copy2(os.path.join(self.root, name), os.path.join(other, name))
        os.makedirs(os.path.join(other, "drives", "c", "KARDONEX"))
        for name in ("ADS", "server.net"):
            shutil.copy2(self.base(name), os.path.join(other, "drives", "c", "KARDONEX", name))
        os.makedirs(os.path.join(self.server.share, "tester2"))
        self.prepare(self.root, "tester", YEAR)
        self.prepare(other, "tester2", YEAR)
        self.race([(self.root, "tester"), (other, "tester2")],
                  os.path.join(self.server.share, "FIRME", "FIRMA-01", "2026", "FIRMA.DBF"), 8)


if __name__ == "__main__":
    unittest.main()
