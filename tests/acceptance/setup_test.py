# Set-ups a newcomer meets first: a program folder apart from the base folder, no USER in
# the environment, an error in the first call of a process, odd codes in SERVER.DBF, and
# the diagnostic report on a table that is not there.
import os
import pwd
import unittest

from kxrun import KardonexCase

NULTI = "\\FIRME\\FIRMA-01\\2001"


class SetupTest(KardonexCase):
    def table(self, folder="KARDONEX", user="tester"):
        return self.host("c", folder, user, "SERVER.DBF")

    def zero_folder(self, *root):
        os.makedirs(os.path.join(self.root, *root, "FIRME", "FIRMA-01", "2001"), exist_ok=True)

    def test_a_program_folder_apart_starts_on_the_base_folder_table(self):
        prog = ["--exe-folder", "C:\\PROG"]
        # The program folder holds no database: the new table names the base folder's zero
        # data folder, which the start makes, and every start after it has nothing to say.
        for start in (1, 2):
            r = self.kardonex(*prog, "eval", "__DB_PUT()", "DB_adresa")
            self.assertEqual((r.status, r.lines), (0, ["=> NIL", '=> "C:\\KARDONEX' + NULTI + '"']),
                             r.out + r.err)
        self.assertTrue(os.path.isfile(self.table()))
        self.assertFalse(os.path.exists(self.table("PROG")))
        # The record write without a table writes the table the start reads.
        r = self.kardonex(*prog, "eval", '__CREATE_SERVER_UPIS("C:\\KARDONEX\\FIRME\\FIRMA-02\\2002")',
                          "__CREATE_SERVER_VARIJABLE()", "DB_adresa")
        self.assertEqual((r.status, r.results()), (0, ["NIL", "NIL", '"C:\\KARDONEX\\FIRME\\FIRMA-02\\2002"']),
                         r.out + r.err)

    def test_a_program_folder_apart_reaches_the_main_window(self):
        # The programs are where they run from; the base folder has nothing yet.
        for prog, host in (("D:\\PROG", ("d", "PROG")), ("C:\\KARDONEX\\BIN", ("c", "KARDONEX", "BIN"))):
            os.makedirs(self.host(*host), exist_ok=True)
            with self.subTest(prog=prog):
                for start in (1, 2):
                    r = self.kardonex("--exe-folder", prog, "admin", answers="close\n")
                    self.assertEqual(r.status, 3, r.out + r.err)
                    self.assertTrue(r.lines[0].startswith("[DIALOG] "), r.out)
                    self.assertIn("  RESTART PROGRAMA", r.lines)
                    for box in ("Nedozvoljena instalacija programa", "Nulti Data folder:",
                                "Open error"):
                        self.assertNotIn(box, r.out)
                self.assertTrue(os.path.isfile(self.table()))

    def test_the_default_address_follows_the_mode_of_the_start(self):
        # Zero data folders on the program folder, the client's share and the server's share.
        # The start takes its mode from the base folder's marker: in mode ADS the default is
        # the server's zero data folder, the only one that start accepts, wherever else a
        # marker lies and whether the server's folder is there yet or not.
        self.zero_folder("drives", "c", "PROG")
        self.zero_folder("unc", "pc7", "kardonex")
        self.zero_folder("drives", "c", "KARDONEX")
        with open(self.host("c", "PROG", "server.net"), "w") as f:
            f.write("SERVER")
        prog = ["--exe-folder", "C:\\PROG"]
        write = '__CREATE_SERVER_UPIS(NIL, NIL, NIL, NIL, NIL, NIL, NIL, "C:\\KARDONEX\\tester\\SERVER.DBF")'
        # The table is made by a start in mode LOC; the server is not reachable here.
        cases = [("LOC", [], ["__DB_PUT()"], "C:\\PROG" + NULTI),
                 ("ADS, marker in the base folder", ["KARDONEX"], [], "\\\\SERVER\\KARDONEX" + NULTI),
                 ("ADS, marker in both", ["KARDONEX", "PROG"], [], "\\\\SERVER\\KARDONEX" + NULTI)]
        for name, markers, start, expected in cases:
            with self.subTest(name):
                for folder in markers:
                    with open(self.host("c", folder, "ADS"), "w") as f:
                        f.write("")
                r = self.kardonex(*prog, "eval", *start, write, "__CREATE_SERVER_VARIJABLE()",
                                  "DB_adresa")
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertEqual(r.results()[-1], '"%s"' % expected)

    def test_the_first_call_of_a_process_has_the_error_box(self):
        # Nothing has run before it in this process: the error still gets its box.
        r = self.eval("NAPRAVI_PRELAZ_ADS_LOC_ADS()")
        self.assertEqual(r.status, 3, r.out)
        self.assertEqual(r.block("[C__GRESKA]"),
                         ["[C__GRESKA] Greška", "  KX/1003 Variable does not exist: Server_DRIVE"])

    def test_codes_are_the_whole_number_of_their_leading_digits(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        cases = [  # firm, year, object as stored -> as loaded
            (("1.9", "2.99", " 7"), ("01", "0002", "07")),
            (("", "2.5", "x1"), ("00", "0002", "00")),
            (("22", "2011", "03"), ("22", "2011", "03")),
            (("-5", "-005", "+1"), ("00", "0000", "00")),  # a sign is not a digit
        ]
        for stored, loaded in cases:
            with self.subTest(stored=stored):
                firm, year, obj = stored
                r = self.eval('__CREATE_SERVER_UPIS(NIL, "%s", NIL, "%s", "%s")' % (firm, year, obj),
                              "__CREATE_SERVER_VARIJABLE()", "DB_firma", "DB_godina", "DB_objekt")
                self.assertEqual(r.status, 0, r.out)
                self.assertEqual(r.results()[2:], ['"%s"' % v for v in loaded])

    def report(self, r):
        return r.block("[C__PROCITAJ] Server_DRIVE:")

    def test_the_report_trims_the_record_and_changes_nothing_without_a_table(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        r = self.eval('__CREATE_SERVER_UPIS(NIL, NIL, "   Firma   ", NIL, NIL, "  Magacin  ")',
                      "TEST_SERVER_DRIVE()")
        self.assertEqual(r.status, 0, r.out)
        lines = [l.rstrip() for l in self.report(r)]
        self.assertIn("  Naziv firme klijenta  : Firma", lines)
        self.assertIn("  Naziv objekta firme   : Magacin", lines)
        self.assertIn("  Učitano iz fajla SERVER.DBF putem poziva funkcije:", lines)
        self.assertIn("  --- Server_DRIVE_DB_adresa   = C:\\KARDONEX", lines)

        os.remove(self.table())
        r = self.eval('DB_adresa := "C:\\KARDONEX\\FIRME\\FIRMA-22\\2011"', 'DB_firma := "22"',
                      'DB_naziv := "Firma"', "TEST_SERVER_DRIVE()", "DB_adresa", "DB_firma",
                      "DB_naziv")
        self.assertEqual(r.status, 0, r.out)
        lines = [l.rstrip() for l in self.report(r)]
        self.assertIn("  SERVER.DBF path: C:\\KARDONEX\\tester\\SERVER.DBF (ne postoji)", lines)
        self.assertNotIn("Učitano iz fajla SERVER.DBF", r.out)
        self.assertIn("  Nije učitano iz fajla SERVER.DBF: (ne postoji)", lines)
        self.assertEqual(r.results()[4:],
                         ['"C:\\KARDONEX\\FIRME\\FIRMA-22\\2011"', '"22"', '"Firma"'])
        self.assertFalse(os.path.exists(self.table()))

    def test_the_local_mode_start_needs_no_client_library(self):
        # A configured client library that is not there fails every server session; local
        # DBF files open no server session and never look for it.
        start = ["__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()"]
        env = {"KARDONEX_ADS_CLIENT": os.path.join(self.root, "nema", "libace64.so")}
        for run in ("first", "warm"):
            with self.subTest(run=run):
                r = self.eval(*start, env=env)
                self.assertEqual((r.status, r.results()), (0, ["NIL", "NIL", ".T."]), r.out)

    def test_without_user_in_the_environment_the_account_name_is_the_user(self):
        account = pwd.getpwuid(os.geteuid()).pw_name
        r = self.eval("__DB_PUT()", "DB_adresa", user=None, unset=("USER", "LOGNAME"))
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertTrue(os.path.isfile(self.table(user=account)), os.listdir(self.host("c", "KARDONEX")))

    def test_a_user_name_that_cannot_be_used_says_how_to_give_one(self):
        for name, how in [("..", "option"), ("a/b", "option"), ("..", "variable"),
                          (" ", "variable")]:
            with self.subTest(name=name, how=how):
                if how == "option":
                    r = self.eval("NIL", user=name)
                else:
                    r = self.eval("NIL", user=None, env={"KARDONEX_USER": name})
                self.assertEqual(r.status, 2, r.out)
                self.assertIn("--user", r.err)
                self.assertIn("KARDONEX_USER", r.err)


if __name__ == "__main__":
    unittest.main()
