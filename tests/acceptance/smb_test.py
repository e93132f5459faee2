# The server share over the network, nothing mounted, against a Samba server of our own:
# the start in ADS mode, the main job, years, adoption, a server that stops, refusals.
import os
import re
import socket
import subprocess
import unittest

import sambaserver
from kxrun import BIN, KardonexCase

SHARE = "\\\\SRV\\KARDONEX"
START = ["__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()"]


def setUpModule():
    sambaserver.require_samba()


def smb_files(server, folder):
    """smbclient's own listing of a folder on KARDONEX: {name: (attributes, size)}."""
    r = server.smbclient("KARDONEX", 'ls "%s\\*"' % folder)
    out = {}
    for line in r.stdout.splitlines():
        m = re.match(r"^  (\S+)\s+([A-Z]*)\s+(\d+)\s+\w{3} \w{3} +\d+ [\d:]+ \d{4}$", line)
        if m and m.group(1) not in (".", ".."):
            out[m.group(1)] = (m.group(2), int(m.group(3)))
    return out


class SmbCase(sambaserver.ServerPerClass, KardonexCase):
    def setUp(self):
        super().setUp()
        self.server.empty()
        self.server.client_machine(self.root)

    def on_server(self, *parts, size=None):
        """Makes a folder on the share, or a file of size bytes, directly on the server's disk."""
        path = os.path.join(self.server.share, *parts)
        if size is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"x" * size)


class ShareOverSmbTest(SmbCase):
    def test_first_start_makes_the_server_folders_and_the_next_starts_silently(self):
        self.on_server("FIRME", "FIRMA-02", "2011")
        self.on_server("tester", size=3)  # a file where the user's folder belongs
        r = self.eval("__DB_PUT()", '__CREATE_SERVER_UPIS("%s\\FIRME\\FIRMA-02\\2011")' % SHARE)
        self.assertEqual(r.status, 0, r.out)

        r = self.eval(*START)
        self.assertEqual(r.status, 3, r.out)
        self.assertIn("[C__PROCITAJ] STOP :: SERVER JE NEISPRAVAN - PREKID PROGRAMA", r.out)
        self.assertNotIn("NEDOSTUPNA", r.out, "the folders were made")
        self.assertEqual(smb_files(self.server, "")["tester"][0], "D")
        self.assertIn("DBF", smb_files(self.server, ""))
        self.assertEqual(list(smb_files(self.server, "FIRME\\FIRMA-01\\2001")), ["ZEMOTEKNIKA"])

        r = self.eval(*START, "DB_adresa", "CADS_KOJISERVER32(oSession)",
                      "ADS__CLOSE_KARDONEX(SERVER_DRIVE(), oSession)")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.lines, ["=> NIL", "=> NIL", "=> .T.",
                                   '=> "%s\\FIRME\\FIRMA-02\\2011"' % SHARE,
                                   '=> "REMOTE SERVER"', "=> NIL"])

    def test_admin_works_on_the_server_end_to_end(self):
        self.on_server("FIRME", "FIRMA-01", "2001")
        self.on_server("FIRME", "FIRMA-01", "2005", "ROBA.DBF", size=2048)

        r = self.kardonex("admin", answers="close\n")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertTrue(r.lines[0].startswith("[DIALOG] ADS | Fajl server | Baza podataka"), r.out)
        self.assertIn('display "%s\\FIRME\\FIRMA-01\\2001"' % SHARE, r.out)
        self.assertIn("  RESTART PROGRAMA", r.lines)
        self.assertIn("tester", smb_files(self.server, ""), "the user's folder on the server")
        self.assertTrue(os.path.isfile(self.base("tester", "SERVER.DBF")), "the table stays local")

        r = self.kardonex("admin", answers="press Godina\nrow 1\nkey Enter\nclose\n")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertIn("  Aktivirana je poslovna godina 2005", r.lines)
        r = self.kardonex("admin", answers="close\n")
        self.assertIn('display "%s\\FIRME\\FIRMA-01\\2005"' % SHARE, r.out)

    def test_year_list_of_a_firm_on_the_server_matches_smbclient(self):
        firm = "FIRME\\FIRMA-01"
        self.on_server("FIRME", "FIRMA-01", "2001")
        for name, size in [("ROBA.DBF", 700000), ("KUPCI.DBF", 500000), ("NALOG.NTX", 300)]:
            self.on_server("FIRME", "FIRMA-01", "2003", name, size=size)
        self.on_server("FIRME", "FIRMA-01", "2003", "ARHIVA")
        self.on_server("FIRME", "FIRMA-01", "2005", "ROBA.DBF", size=3300000)
        self.on_server("FIRME", "FIRMA-01", "2005", ".skriveno", size=10)
        self.on_server("FIRME", "FIRMA-01", "README.TXT", size=5)

        r = self.eval(*START, "LISTA_GODINA_ARRAY()")
        self.assertEqual(r.status, 0, r.out)

        # Every entry of the firm folder is listed, the files too, as the year list does.
        rows = []
        for year in sorted((n for n, (a, _) in smb_files(self.server, firm).items()
                            if "H" not in a), reverse=True):
            files = [s for a, s in smb_files(self.server, firm + "\\" + year).values()
                     if "D" not in a and "H" not in a]
            summary = ("(%d) %.1f MB" % (len(files), sum(files) / 1024 / 1024 + 0.04)
                       if files else "slobodno")
            rows.append('{"%s", "%s"}' % (year, summary))
        self.assertEqual(r.results()[-1], "{" + ", ".join(rows) + "}")
        self.assertEqual(r.results()[-1], '{{"README.TXT", "slobodno"}, {"2005", "(1) 3.2 MB"}, '
                                          '{"2003", "(3) 1.2 MB"}, {"2001", "slobodno"}}')

    def test_adopting_a_year_folder_from_the_server_with_the_browser(self):
        for year in ("2001", "2005", "2007"):
            self.on_server("FIRME", "FIRMA-01", year)
        r = self.eval("__DB_PUT()", "FI_SERVER_FILEDIALOG()",
                      answers="row 4\npress Preuzmi naziv foldera\nyes\n")
        self.assertEqual(r.status, 0, r.out)
        listing = r.out.split("[DIALOG] Poslovne godine firme:\n", 1)[1].split("\n> ", 1)[0]
        names = [l.split('"')[3] for l in listing.splitlines() if re.match(r"^  [ >] \d+ ", l)]
        self.assertEqual(names, [".", "..", "2001", "2005", "2007"])
        self.assertIn("[C__PORUKA] Izabrana je nova Radna Baza podataka:", r.out)
        with open(self.base("DBF", "SERVER.NET"), encoding="cp1250") as f:
            self.assertEqual(f.read().strip(), "%s\\FIRME\\FIRMA-01\\2005" % SHARE)

    def test_folder_operations_on_the_server(self):
        self.on_server("FIRME", "FIRMA-01", "2001", "ROBA.DBF", size=2048)
        self.on_server("FIRME", "FIRMA-01", "2001", ".skriven", size=1)
        self.on_server("FIRME", "FIRMA-01", "2001", "KNJIGE")
        self.on_server("FIRME", "FIRMA-03", "2010", "ARHIVA", "A.DBF", size=1)
        year = SHARE + "\\FIRME\\FIRMA-01\\2001"
        r = self.eval("__DB_PUT()", "POSTOJI_LI_FOLDER(DB_adresa)", "DIRARRAY()",
                      'POSTOJI_LI_FOLDER("%s\\ROBA.DBF", .T.)' % year,
                      'POSTOJI_LI_FOLDER("%s\\NEMA", .T.)' % year,
                      '__NAPRAVI_FOLDER("%s\\FIRME\\FIRMA-04")' % SHARE,
                      'BRISI_FOLDER("%s\\FIRME\\FIRMA-03")' % SHARE,
                      'BRISI_FOLDER("%s\\FIRME\\FIRMA-03\\2010")' % SHARE)
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.results()[1], "0")
        # The current folder is the year folder on the server: its records as the browser
        # gets them, the hidden entry left out.
        records = re.findall(r'\{"([^"]+)", (\d+), 0d\d{8}, "\d\d:\d\d:\d\d", "(\w+)", 0, ',
                             r.results()[2])
        self.assertEqual(records, [(".", "0", "D"), ("..", "0", "D"), ("KNJIGE", "0", "D"),
                                   ("ROBA.DBF", "2048", "A")])
        self.assertTrue(r.results()[2].endswith(', "%s\\"}' % year), r.results()[2])
        self.assertIn("[C_GRESKA] Error -267", r.lines)
        self.assertIn("[C_GRESKA] Error -3", r.lines)
        # A firm folder itself is never removed whole; a year inside it is, with its content.
        self.assertIn("  nije folder u folderu firme (FIRME\\FIRMA-nn)", r.lines)
        self.assertEqual(sorted(smb_files(self.server, "FIRME")), ["FIRMA-01", "FIRMA-03", "FIRMA-04"])
        self.assertEqual(smb_files(self.server, "FIRME\\FIRMA-03"), {})
        self.assertEqual(sorted(smb_files(self.server, "FIRME\\FIRMA-01\\2001")),
                         [".skriven", "KNJIGE", "ROBA.DBF"])

    def test_guest_access_without_credentials(self):
        self.server.configure(self.root, user=None)
        os.makedirs(os.path.join(self.server.public, "FIRME"))
        r = self.eval('ADS__OPEN("\\\\SRV\\PUBLIC\\FIRME")', "CADS_KOJISERVER32(oSession)")
        self.assertEqual(r.results(), ["NIL", '"REMOTE SERVER"'], r.out)


def silent_listener():
    """A port that takes connections and never answers them."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    return s


class RefusedOrGoneTest(SmbCase):
    def connect(self):
        return self.kardonex("--set", 'DB_adresa="%s\\FIRME\\FIRMA-01\\2001"' % SHARE, "eval",
                             "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "1")

    def test_refused_or_unreachable_servers_say_why_and_never_show_the_password(self):
        self.on_server("FIRME", "FIRMA-01", "2001")
        silent = silent_listener()
        self.addCleanup(silent.close)
        free = sambaserver.free_port()
        ini = lambda port: "[SRV]\naddress = 127.0.0.1\nport = %d\nuser = %s\ncredentials = " \
            "srv.password\n" % (port, sambaserver.USER)
        cases = [
            ("wrong password", dict(password="Pogresna-11"), None,
             "server SRV ne prihvata korisnika %s" % sambaserver.USER),
            ("password file others may read", dict(mode=0o644), None, "(prava 0644)"),
            ("guest on a share for members", dict(user=None), None, "ne pušta goste"),
            ("nothing listens", {}, ini(free), "ne prima veze na 127.0.0.1:%d" % free),
            ("no answer", {}, ini(silent.getsockname()[1]), "ne odgovara na 127.0.0.1:"),
            ("name unknown", {}, "", "ime SRV nije poznato u mreži"),
        ]
        for name, conf, servers_ini, reason in cases:
            with self.subTest(name):
                self.server.configure(self.root, **conf)
                if servers_ini is not None:
                    self.write(os.path.join(self.root, "servers.ini"), servers_ini)
                r = self.connect()
                self.assertEqual(r.status, 3, r.out + r.err)
                line = next(l for l in r.lines if "Server connection Error" in l)
                self.assertIn("Deljeni folder %s nije dostupan: " % SHARE, line)
                self.assertIn(reason, line)
                self.assertNotIn("=> 1", r.lines)
                for secret in (sambaserver.PASSWORD, "Pogresna-11"):
                    self.assertNotIn(secret, r.out + r.err)

    def test_a_server_that_stops_in_the_middle(self):
        server = sambaserver.own_server(self)
        server.configure(self.root)
        for year in ("2001", "2005"):
            os.makedirs(os.path.join(server.share, "FIRME", "FIRMA-01", year))
        os.makedirs(os.path.join(server.share, "tester"))
        self.assertEqual(self.eval(*START).status, 0)
        with open(self.base("tester", "SERVER.DBF"), "rb") as f:
            table = f.read()

        # The browser shows the server's years; the server stops while it waits for the user.
        argv = [BIN, "--root", self.root, "--user", "tester", "--computer", "PC7", "--ui",
                "script", "eval", "__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())",
                "FI_SERVER_FILEDIALOG()", "PROVERI_PRISTUP_SERVERU()"]
        env = {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=env)
        before = []
        for line in proc.stdout:
            before.append(line)
            if line.startswith("[DIALOG] Poslovne godine firme:"):
                break
        server.stop()
        out, err = proc.communicate("row 4\nkey Enter\npress Exit\n", timeout=60)
        out = "".join(before) + out
        self.assertEqual(proc.returncode, 3, out + err)
        # A server that is gone is a network fault, not a tree to be made anew: the check's
        # box with its cause after its own lines, and nothing is tried on the server.
        self.assertIn("[C__PROCITAJ] STOP :: SERVER JE NEISPRAVAN - PREKID PROGRAMA", out)
        self.assertIn("  UZROK: deljeni folder %s nije dostupan:" % SHARE, out)
        self.assertIn("127.0.0.1:%d" % server.port, out.split("nije dostupan:", 1)[1])
        self.assertIn("  Kada server bude dostupan, ponovo startujte program.", out)
        self.assertNotIn("Formira se Nulti Data folder servera", out)
        with open(self.base("tester", "SERVER.DBF"), "rb") as f:
            self.assertEqual(f.read(), table, "the table is as it was")

        r = self.connect()
        self.assertIn("ne prima veze na 127.0.0.1:%d" % server.port, r.out)

        server.start()
        r = self.eval(*START, "DB_adresa")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.results()[-1], '"%s\\FIRME\\FIRMA-01\\2001"' % SHARE)
        self.assertEqual(sorted(os.listdir(os.path.join(server.share, "FIRME", "FIRMA-01"))),
                         ["2001", "2005"])


class NetworkFaultTest(SmbCase):
    """A server that is down is not a database that is gone: nothing stored is changed."""

    def setUp(self):
        super().setUp()
        self.own = sambaserver.own_server(self)
        self.own.configure(self.root)
        for year in ("2001", "2005"):
            os.makedirs(os.path.join(self.own.share, "FIRME", "FIRMA-01", year))
        os.makedirs(os.path.join(self.own.share, "tester"))

    def table(self):
        with open(self.base("tester", "SERVER.DBF"), "rb") as f:
            return f.read()

    def test_a_start_while_the_server_is_down_keeps_the_stored_address(self):
        stored = SHARE + "\\FIRME\\FIRMA-01\\2005"
        r = self.eval(*START, '__CREATE_SERVER_UPIS("%s", "01", "MOJA FIRMA", "2005")' % stored)
        self.assertEqual(r.status, 0, r.out)
        table = self.table()

        self.own.stop()
        cases = [
            ("the start", ["admin"]),
            ("__DB_PUT", ["eval", "__DB_PUT()"]),
            ("ADS__OPEN_KARDONEX", ["--set", 'DB_adresa="%s"' % stored, "eval",
                                   "ADS__OPEN_KARDONEX(SERVER_DRIVE())"]),
            ("PROVERI_PRISTUP_SERVERU", ["eval", "PROVERI_PRISTUP_SERVERU()"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                r = self.kardonex(*args)
                self.assertEqual(r.status, 3, r.out + r.err)
                # The box names the share and why it cannot be reached; the access check
                # keeps its own box and adds the cause after its lines.
                check = name == "PROVERI_PRISTUP_SERVERU"
                self.assertEqual("[C__PROCITAJ] STOP :: SERVER JE NEISPRAVAN" in r.out, check)
                self.assertIn(("UZROK: deljeni folder %s nije dostupan:" if check else
                               "Deljeni folder %s nije dostupan:") % SHARE, r.out)
                self.assertIn("ne prima veze na 127.0.0.1:%d" % self.own.port, r.out)
                self.assertIn("Kada server bude dostupan, ponovo startujte program.", r.out)
                for gone in ("Nedozvoljena instalacija programa", "Nulti Data folder:",
                             "Formira se Nulti Data folder servera", "[DIALOG]"):
                    self.assertNotIn(gone, r.out)
                self.assertEqual(self.table(), table, "SERVER.DBF as it was")
                self.assertFalse(os.path.exists(self.base("DBF", "SERVER.DBF")))

        # Once the server is back, the next start goes on with the stored address.
        self.own.start()
        r = self.eval(*START, "DB_adresa", "DB_naziv")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.results()[-2:], ['"%s"' % stored, '"MOJA FIRMA"'])
        self.assertEqual(self.table(), table)

    def test_a_server_that_refuses_the_login_is_a_fault_too(self):
        stored = SHARE + "\\FIRME\\FIRMA-01\\2005"
        self.assertEqual(self.eval("__DB_PUT()", '__CREATE_SERVER_UPIS("%s")' % stored).status, 0)
        table = self.table()
        self.own.configure(self.root, password="Pogresna-11")
        r = self.kardonex("admin")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertIn("ne prihvata korisnika %s" % sambaserver.USER, r.out)
        # Waiting would not help: the box says so, and what to check.
        box = r.block("[C__GRESKA] DELJENI FOLDER NIJE DOSTUPAN - PREKID PROGRAMA")
        self.assertIn("  Proverite korisnika i lozinku za server SRV u servers.ini", box)
        self.assertNotIn("  Kada server bude dostupan, ponovo startujte program.", box)
        self.assertNotIn("Pogresna-11", r.out + r.err)
        self.assertEqual(self.table(), table)

    def test_the_year_list_of_an_unreachable_server_says_so(self):
        self.own.stop()
        r = self.eval("LISTA_GODINA()", "LISTA_GODINA_ARRAY()",
                      env={"KARDONEX_DATA_FOLDER": SHARE + "\\FIRME\\FIRMA-01\\2005"})
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertNotIn("[DIALOG] POSLOVNE GODINE", r.out)
        box = r.block("[C__GRESKA] SERVER NIJE DOSTUPAN")
        self.assertEqual(box[1:3], ["  Deljeni folder %s nije dostupan:" % SHARE,
                                    "       server SRV ne prima veze na 127.0.0.1:%d" % self.own.port])
        self.assertIn("       %s\\FIRME\\FIRMA-01" % SHARE, box)
        self.assertEqual(r.results(), ['"*"', "{}"])

    def test_the_browser_of_an_unreachable_server_says_so(self):
        self.own.stop()
        r = self.eval("FI_SERVER_FILEDIALOG()")
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertNotIn("[DIALOG] Poslovne godine firme:", r.out)
        box = r.block("[C__GRESKA] SERVER NIJE DOSTUPAN")
        self.assertEqual(box[1], "  Deljeni folder %s nije dostupan:" % SHARE)
        self.assertIn("       %s\\FIRME\\FIRMA-01" % SHARE, box)
        self.assertFalse(os.path.exists(self.base("DBF", "SERVER.NET")))

    def test_the_browser_checks_the_folder_again_before_adopting_it(self):
        self.write(self.base("DBF", "SERVER.NET"), "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001")
        argv = [BIN, "--root", self.root, "--user", "tester", "--computer", "PC7", "--ui",
                "script", "eval", "__DB_PUT()", "FI_SERVER_FILEDIALOG()"]
        env = {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=env)
        proc.stdin.write("row 4\npress Preuzmi naziv foldera\n")
        proc.stdin.flush()
        before = []
        for line in proc.stdout:
            before.append(line)
            if line.startswith("[C__NEDA] Izaberi Radnu Bazu podataka"):
                break
        # The server goes while the user reads the question.
        self.own.stop()
        out, err = proc.communicate("yes\n", timeout=60)
        out = "".join(before) + out
        self.assertEqual(proc.returncode, 0, out + err)
        self.assertIn("[C__NEDA] Izaberi Radnu Bazu podataka", "".join(before))
        self.assertIn("[C__GRESKA] SERVER NIJE DOSTUPAN [13", out)
        self.assertIn("  Deljeni folder %s nije dostupan:" % SHARE, out)
        self.assertIn("\n       %s\\FIRME\\FIRMA-01\\2005\n" % SHARE, out)
        self.assertNotIn("[C__PORUKA] Izabrana je nova Radna Baza podataka:", out)
        with open(self.base("DBF", "SERVER.NET")) as f:
            self.assertEqual(f.read(), "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001")


if __name__ == "__main__":
    unittest.main()
