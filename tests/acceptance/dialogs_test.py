# The administration dialogs through the host program, as a user answers them: the
# file-server menu, entering and activating the addresses, the administrator code, and
# the address entry itself.
import os
import unittest

from kxrun import KardonexCase

ZERO = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"
FIRMA5 = "C:\\KARDONEX\\FIRME\\FIRMA-05\\2013"


def block(out, header, length):
    """The block of the transcript that begins with this header line, `length` lines long."""
    lines = out.splitlines()
    at = lines.index(header)
    return lines[at:at + length]


class DialogsTest(KardonexCase):
    def answers(self, text):
        path = os.path.join(self.root, "answers")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_with(self, answers, *exprs):
        """The tree prepared, the expressions evaluated, and the active address at the end."""
        return self.kardonex("--answers", self.answers(answers), "eval", "__DB_PUT()", *exprs,
                             "DB_adresa")

    def server_net(self):
        with open(self.host("c", "KARDONEX", "DBF", "SERVER.NET"), "rb") as f:
            return f.read().decode("cp1250")

    def test_file_server_menu(self):
        os.makedirs(self.host("c", "KARDONEX", "FIRME", "FIRMA-05", "2013"))
        r = self.run_with("\n".join([
            "press Rekonstrukcija Fajl Servera SERVER.DBF", "yes",
            "text " + FIRMA5, "press OK",
            "press Konektuj se na Nulti Data folder Klijenta", "yes",
            "press Konektuj se na Nulti Data folder Servera",
            "key F1", "key Esc", ""]), "FI_SERVER_SERVERDBF_MENI()")
        self.assertEqual(r.status, 0, r.out + r.err)
        out = r.out
        self.assertEqual(block(out, "[DIALOG] LOC | Fajl Server | SERVER.DBF", 6), [
            "[DIALOG] LOC | Fajl Server | SERVER.DBF",
            '* button "Rekonstrukcija Fajl Servera SERVER.DBF"',
            '  button "Konektuj se na Nulti Data folder Klijenta"',
            '  button "Konektuj se na Nulti Data folder Servera"',
            '  button "Help" key F1',
            '  button "Kraj" key Esc'])
        self.assertEqual(block(out, '[C__NEDA] Rekonstrukcija Fajl Servera SERVER.DBF [13, "", "R"]', 9)[1:], [
            "  Rekonstrukcija fajla SERVER.DBF koji čuva adresu Aktivne Radne Baze Podataka",
            "  konektuje aplikaciju sa Aktivne Radne Baze Podataka koja se nalazi u folderu:",
            "  ",
            "       " + ZERO,
            "  ",
            "  na inicijalni Nulti Data Folder odnosno Nultu Bazu podataka programa:",
            "       " + ZERO,
            "  Posle toga, adresu Aktivne Radne Baze podataka treba ponovo ispravno upisati."])
        for notice in ["Izrada novog SERVER.DBF fajla...", "Rekonstrukcija sistema...",
                       "Izmena adrese u SERVER.DBF fajlu..."]:
            self.assertIn("[EC_P]\n  " + notice + "\n[EC_K]\n", out)
        self.assertEqual(block(out, "[C__PORUKA] Izvršena je Rekonstrukcija Fajl Servera SERVER.DBF", 6)[1:], [
            "  Rekonstrukcija fajla SERVER.DBF koji čuva adresu Aktivne Radne Baze Podataka",
            "  odnosno formiranje novog fajla SERVER.DBF i resetovanje adrese baze podataka",
            "  na inicijalni Nulti Data Folder odnosno Nultu Bazu podataka programa:",
            "       " + ZERO,
            "  izvršeno je. Adresu Aktivne Radne Baze podataka treba ponovo ispravno upisati."])
        self.assertIn("[DIALOG] Upis Adrese Aktivne Radne Baze podataka\n"
                      '* entry "' + ZERO + '"\n', out)
        self.assertEqual(block(out, "[C__PORUKA] Rekonstruisan je Fajl Server SERVER.DBF aplikacije", 8)[1:], [
            "  Izvršena je Rekonstrukcija Fajl Servera SERVER.DBF", "  ",
            "  C:\\KARDONEX\\tester\\SERVER.DBF", "  ",
            "  i u njega je upisana adresa Aktivne Radne Baze Podataka:", "  ",
            "  " + FIRMA5])
        view = block(out, "[C__PROCITAJ] SADRŽAJ SERVERSKOG FAJLA :: SERVER.DBF [11044]", 10)
        self.assertEqual(view[3:7], [
            "  Adresa Baze podataka  : " + FIRMA5,
            "  Šifra firme klijenta  : 05",
            "  Naziv firme klijenta  : ",
            "  Poslovna godina firme : 2013"])
        # The client's zero folder in LOC mode: the question, then the connection.
        self.assertEqual(block(out, "[C__NEDA] RESET KONEKCIJA NA NULTI FOLDER KLIJENTA", 5), [
            "[C__NEDA] RESET KONEKCIJA NA NULTI FOLDER KLIJENTA",
            "  Konektovanje na nulti folder na Klijentu             .",
            "  " + " " * 53 + ".",
            "   " + ZERO,
            "> yes"])
        self.assertEqual(block(out, "[C__PORUKA] KONEKCIJA JE USPOSTAVLJENA", 10)[1:], [
            "  RESET BAZE PODATAKA NA NULTI FOLDER", "   ",
            "  Izvršena je uspešna konekcija - resetovanje",
            "  na Bazu podataka na mrežnoj lokaciji-adresi:", "   ",
            "    " + ZERO, "   ",
            "  Program dalje radi sa ovom Bazom podataka",
            "  koja je sada Radna Baza podataka programa."])
        # The server's zero folder is refused in LOC mode, naming both.
        self.assertEqual(block(out, "[C__GRESKA] ADS RESET NA NULTI FOLDER SERVERA NIJE MOGUĆ [13]", 9)[1:], [
            "  Ne može se izvršiti konekcija na Nulti Data folder",
            "  na računaru serveru: C:\\KARDONEX",
            "       " + ZERO,
            "  jer je ADS server rad isključen a radi se u LOC modu",
            "  sa lokalnim računarom klijentom: C:\\KARDONEX",
            "  Nulti Data folder je dostupan samo u lokalnom računaru:",
            "       " + ZERO,
            "  "])
        help_ = block(out, '[C__PROCITAJ] Uputstvo [NIL, "H", "B"]', 30)
        self.assertEqual(help_[1], "  1. Rekonstrukcija fajl servera server.dbf ")
        self.assertEqual(help_[7], "  " + " " * 10 + ZERO)
        self.assertEqual(help_[11], "  2. Konektuj se na Nulti folder Klijenta")
        self.assertEqual(help_[-1], "    ")
        self.assertIn("> key Esc\n=> NIL\n", out)
        self.assertEqual(r.results()[-1], '"%s"' % ZERO)
        # The focused button is the pressed one after each operation.
        self.assertIn("> key F1\n", out)
        self.assertIn('* button "Help" key F1\n  button "Kraj" key Esc\n> key Esc', out)

    def test_an_active_address_is_stored_as_the_next_start_reads_it(self):
        os.makedirs(self.host("c", "KARDONEX", "FIRME", "FIRMA-05", "2013"))
        start = ["__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()",
                 "DB_adresa"]
        table = self.host("c", "KARDONEX", "tester", "SERVER.DBF")
        for typed in ("c:\\kardonex\\firme\\firma-05\\2013", "KARDONEX\\FIRME\\FIRMA-05\\2013"):
            with self.subTest(typed):
                r = self.run_with("text %s\npress OK\n" % typed,
                                  'ZADAJ_DBASE_MREZNUADRESU("SERVER.DBF")')
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertNotIn("[C__SIFRA]", r.out)
                self.assertEqual(r.results()[-1], '"%s"' % FIRMA5)
                # The next start accepts it and goes on with it.
                r = self.eval(*start)
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertNotIn("Nedozvoljena instalacija programa", r.out)
                self.assertEqual(r.results()[-1], '"%s"' % FIRMA5)
                self.assertTrue(os.path.isfile(table))
                self.eval('SERVERDBF_NULTA_ADRESA()')

        # Refused at entry, nothing written: a letter code page 1250 lacks, and a folder
        # the start would refuse.
        for typed, line in [("C:\\KARDONEX\\FIRME\\FIRMA-05\\ДВА", "  Adresa sadrži znak koji "
                             "se ne može upisati u fajl SERVER.DBF:"),
                            ("D:\\DATA\\FIRMA-05\\2013", "       C:\\KARDONEX\\FIRME")]:
            with self.subTest(typed):
                r = self.run_with("text %s\npress OK\n" % typed,
                                  'ZADAJ_DBASE_MREZNUADRESU("SERVER.DBF")')
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertIn(line, r.block('[C__GRESKA] SERVER.DBF :: adresa nije upisana'))
                self.assertNotIn("[C__SIFRA]", r.out)
                self.assertEqual(r.results()[-1], '"%s"' % ZERO)
                self.assertEqual(self.eval(*start).results()[-1], '"%s"' % ZERO)

    def test_passive_address_hints_for_a_share_and_a_local_disk(self):
        cases = [
            ("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2014",
             ["  Postavi ime računara SERVER na: SRV",
              "  Postavi SERVEROV folder: KARDONEX",
              "  kao deljeni (shared) folder bez ograničenja pristupa"]),
            ("D:\\KARDONEX\\FIRME\\FIRMA-02\\2014",
             ["  Postavi ime lokalnog računara na: PC7",
              "  Lokalni Računar mora da ima hard disk ili particiju D:\\",
              "  Podeli (shared), bez ograničenja pristupa, folder   KARDONEX",
              "  Lokalni računar mora da ima bazu podataka u folderu:",
              "  D:\\KARDONEX\\FIRME\\FIRMA-02\\2014"]),
        ]
        for address, hint in cases:
            with self.subTest(address):
                r = self.run_with("text %s\npress OK\n" % address,
                                  'ZADAJ_DBASE_MREZNUADRESU("SERVER.NET")')
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertIn("[DIALOG] Unos Adrese Pasivne Baze Podataka programa\n", r.out)
                box = block(r.out, "[C_GRESKA] KONEKCIJA NA OVU BAZU PODATAKA NIJE MOGUĆA",
                            7 + len(hint))
                self.assertEqual(box[1:], [
                    "  MREŽA JE U PREKIDU ILI NE POSTOJI U MREŽI",
                    "  NA LOKALNOM RAČUNARU ILI RAČUNARU SERVERU",
                    "  LOKACIJA - FOLDER BAZE PODATAKA NA ADRESI:",
                    "   ", "  " + address, "   "] + hint)
                self.assertEqual(self.server_net(), address)
                self.assertEqual(r.results()[-1], '"%s"' % ZERO)  # the active one stays

    def test_activating_the_passive_address(self):
        # A folder the start accepts (its address holds C:\KARDONEX\FIRME) that is not
        # under C:\KARDONEX\FIRME: only the administrator code lets it in.
        outside = "C:\\KARDONEX\\FIRME2\\FIRMA-03\\2015"
        os.makedirs(self.host("c", "KARDONEX", "FIRME2", "FIRMA-03", "2015"))
        os.makedirs(self.host("d", "DATA", "FIRMA-03", "2015"))
        os.makedirs(self.host("c", "KARDONEX", "DBF"))

        # One the next start would refuse is refused before any code is asked for.
        with open(self.host("c", "KARDONEX", "DBF", "SERVER.NET"), "w") as f:
            f.write("D:\\DATA\\FIRMA-03\\2015\r\n")
        r = self.run_with("yes\n", "KONEKTUJ_DBASE_MREZNUADRESU()")
        self.assertNotIn("[C__SIFRA]", r.out)
        self.assertEqual(block(r.out, '[C__GRESKA] SERVER.DBF :: adresa nije upisana [13, "V", "R"]', 5)[1:], [
            "  Adresa Aktivne Radne Baze Podataka:", "       D:\\DATA\\FIRMA-03\\2015",
            "  mora se nalaziti u folderu:", "       C:\\KARDONEX\\FIRME"])
        self.assertEqual(r.results()[-1], '"%s"' % ZERO)

        with open(self.host("c", "KARDONEX", "DBF", "SERVER.NET"), "w") as f:
            f.write(outside + "\r\n")

        # Declining changes nothing.
        r = self.run_with("no\n", "KONEKTUJ_DBASE_MREZNUADRESU()")
        self.assertEqual(block(r.out, "[C__NEDA] Promena Aktivne Radne Baze Podataka", 8)[1:], [
            "  Adresa Pasivne Radne Baze Podataka:", "   ", "  " + outside, "   ",
            "  preuzima se i postavlja se kao nova",
            "  adresa Aktivne Radne Baze Podataka",
            "  sa kojom će program na dalje raditi."])
        self.assertEqual(r.results()[-1], '"%s"' % ZERO)

        # Outside the allowed locations with no code set: refused.
        r = self.run_with("yes\n", "KONEKTUJ_DBASE_MREZNUADRESU()")
        self.assertIn("[C__SIFRA] ŠIFRA ADMINISTRATORA", r.out)
        self.assertEqual(block(r.out, '[C__GRESKA] STOP [NIL, "H", "R"]', 7)[1:], [
            "  Nije dozvoljena upotreba zadate adrese baze podataka:",
            "      " + outside,
            "  bez posebnog ovlašćenja odnosno šifre administratora.",
            "  Dozvoljena mrežna i lokalna adresa baze podataka je:",
            "  \\\\SERVER\\KARDONEX\\FIRME\\FIRMA-01\\2001... 2099",
            "  C:\\KARDONEX\\FIRME\\FIRMA-01\\2001... 2099"])
        self.assertEqual(r.results()[-1], '"%s"' % ZERO)

        # The administrator sets a code; a wrong one is refused, the right one passes.
        s = self.kardonex("set-admin-code", answers="tajna\ntajna\n")
        self.assertEqual(s.status, 0, s.err)
        with open(os.path.join(self.root, "admin-code")) as f:
            self.assertNotIn("tajna", f.read())
        r = self.run_with("yes\ntext pogresna\n", "KONEKTUJ_DBASE_MREZNUADRESU()")
        self.assertIn("> text (hidden)\n", r.out)
        self.assertNotIn("pogresna", r.out)
        self.assertIn("[C__GRESKA] STOP", r.out)
        self.assertEqual(r.results()[-1], '"%s"' % ZERO)
        r = self.run_with("yes\ntext tajna\n", "KONEKTUJ_DBASE_MREZNUADRESU()")
        self.assertNotIn("tajna", r.out)
        self.assertIn("[C_PORUKA] KONEKCIJA NA OVU BAZU PODATAKA JE MOGUĆA", r.out)
        self.assertEqual(block(r.out, "[C__PORUKA] Priključivanje na Aktivnu Radnu Bazu Podataka", 10)[1:], [
            "  PRIKLJUČIVANJE JE USPELO", "   ",
            "  Izvršena je uspešna konekcija - priključivanje",
            "  na Aktivnu Bazu Podataka na mrežnoj adresi:", "   ",
            "  " + outside, "   ",
            "  Program na dalje radi sa ovom Bazom podataka",
            "  koja je od sada Aktivna Radna Baza Podataka."])
        self.assertEqual(r.results()[-1], '"%s"' % outside)

    def test_address_entry_results(self):
        cases = [
            ('EEUPIS0("C:\\A", "Naslov")', "text C:\\B\npress OK\n", '"%-140s"' % "C:\\B", None),
            ('EEUPIS0("C:\\A", "Naslov")', "text C:\\B\npress Izlaz\n", '""', None),
            ('EEUPIS0("C:\\A", "Naslov")', "key Esc\n", '""', None),
            ('EEUPIS0("C:\\A", "Naslov", .F.)', "text C:\\B\npress OK\n", '"%-140s"' % "C:\\A",
             "> text C:\\B (read-only)\n"),
            ("EEUPIS0()", "press OK\n", '"%s"' % (" " * 140), "[DIALOG]\n"),
        ]
        for expr, answers, result, seen in cases:
            with self.subTest(expr=expr, answers=answers):
                r = self.kardonex("--answers", self.answers(answers), "eval", expr)
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertEqual(r.results(), [result])
                if seen:
                    self.assertIn(seen, r.out)
        r = self.kardonex("--answers", self.answers("key F1\npress OK\n"), "eval",
                          'EEUPIS0("C:\\A", "Naslov")')
        self.assertIn('[C__PROCITAJ] Adresa Pasivne Radne Baze Podataka programa [NIL, "H", "B"]\n'
                      "  Pregled ili Upis adrese Pasivne Radne Baze podataka,\n", r.out)
        self.assertIn("  usled pada sistema i sličnih nasilnih prekida programa.\n  \n", r.out)

    def test_set_admin_code_refuses_what_it_cannot_keep(self):
        for answers in ["a\nb\n", "\n\n", "a\n"]:
            with self.subTest(answers=answers):
                r = self.kardonex("set-admin-code", answers=answers)
                self.assertEqual(r.status, 1)
                self.assertIn("nothing was changed", r.err)
                self.assertFalse(os.path.exists(os.path.join(self.root, "admin-code")))


if __name__ == "__main__":
    unittest.main()
