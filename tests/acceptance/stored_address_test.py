# What a start and the record write do with the address they store: one gate for every
# caller, the resets that land where the next start accepts them, an older table at the
# host's start, and a table that cannot be made.
import os
import unittest

from kill_test import dbf_bytes, read_table
from kxrun import KardonexCase, ads_program_folder

NULTI = "\\FIRME\\FIRMA-01\\2001"
ZERO = "C:\\KARDONEX" + NULTI
FIVE = [("DB_ADRESA_", 140), ("DB_FIRMA_", 2), ("DB_GODINA_", 4), ("DB_NAZIV_", 140),
        ("DB_OBJEKT_", 2)]


class StoredAddressTest(KardonexCase):
    def table(self):
        return read_table(self.base("tester", "SERVER.DBF"))

    def ads_on_two_firms(self):
        """A started machine turned to mode ADS on a share with the firms 01 (its zero data
        folder) and 02, and the user's folder; returns the share's folder on the host."""
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        ads_program_folder(self.root)
        share = os.path.join(self.root, "unc", "srv", "kardonex")
        for folder in ("FIRME/FIRMA-01/2001", "FIRME/FIRMA-02/2002", "tester"):
            os.makedirs(os.path.join(share, folder))
        return share

    def test_every_caller_stores_what_the_next_start_accepts(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        os.makedirs(self.base("FIRME", "Firma-05", "2015"))
        os.makedirs(self.host("d", "DATA", "X"))
        cases = [  # call, stored address (None: refused, the record kept)
            ('__CREATE_SERVER_UPIS("c:\\kardonex\\firme\\firma-05\\2015")',
             "C:\\KARDONEX\\FIRME\\Firma-05\\2015"),
            ('KONEKTUJ_DBASE_NULTIFOLDER("c:\\kardonex\\firme\\firma-01\\2001")', ZERO),
            ('__CREATE_SERVER_UPIS("D:\\DATA\\X")', None),
            ('KONEKTUJ_DBASE_NULTIFOLDER("D:\\DATA\\X")', None),
            ('SERVERDBF_NULTA_ADRESA("D:\\DATA\\X")', None),
        ]
        for call, stored in cases:
            with self.subTest(call):
                r = self.eval('__CREATE_SERVER_UPIS("%s\\FIRME\\FIRMA-01\\2001")' % "C:\\KARDONEX")
                self.assertEqual(r.status, 0, r.out)
                before = self.table()
                r = self.eval(call)
                self.assertEqual(r.status, 0, r.out)
                if stored is None:
                    self.assertEqual(r.results()[-1], "NIL")
                    box = r.block("[C__GRESKA] SERVER.DBF :: adresa nije upisana")
                    self.assertIn("       D:\\DATA\\X", box)
                    self.assertIn("       C:\\KARDONEX\\FIRME", box)
                    self.assertEqual(self.table(), before)
                else:
                    self.assertEqual(self.table()[1][0][0], stored)
                # The next start keeps both copies of the table and says nothing.
                r = self.eval("__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())",
                              "PROVERI_PRISTUP_SERVERU()")
                self.assertEqual((r.status, r.lines), (0, ["=> NIL", "=> NIL", "=> .T."]), r.out)
                self.assertTrue(os.path.isfile(self.base("tester", "SERVER.DBF")))

    def test_the_reset_without_a_folder_in_mode_ads_takes_the_servers_zero_data_folder(self):
        share = self.ads_on_two_firms()
        r = self.eval('__CREATE_SERVER_UPIS("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2002")',
                      "__DB_PUT()", "KONEKTUJ_DBASE_NULTIFOLDER()", "DB_adresa")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.results()[-1], '"\\\\SRV\\KARDONEX%s"' % NULTI)
        self.assertEqual(self.table()[1][0][0], "\\\\SRV\\KARDONEX" + NULTI)
        r = self.kardonex("admin", answers="close\n")
        self.assertTrue(r.lines[0].startswith("[DIALOG] "), r.out)

    def test_the_fall_back_in_mode_ads_is_the_servers_zero_data_folder(self):
        share = self.ads_on_two_firms()
        r = self.eval('__CREATE_SERVER_UPIS("\\\\SRV\\KARDONEX\\FIRME\\FIRMA-02\\2002")')
        os.rmdir(os.path.join(share, "FIRME", "FIRMA-02", "2002"))
        r = self.kardonex("admin", answers="close\n")
        self.assertEqual(r.status, 3, r.out)
        box = r.block("[C__GRESKA] Baza podataka :: Nulti Data folder:")
        self.assertEqual(box[-2], "  \\\\SRV\\KARDONEX" + NULTI)
        self.assertNotIn("Nedozvoljena instalacija programa", r.out)
        self.assertIn("[DIALOG] ", r.out)
        self.assertEqual(self.table()[1][0][0], "\\\\SRV\\KARDONEX" + NULTI)

    def test_an_older_table_of_five_fields_is_upgraded_at_the_start(self):
        os.makedirs(self.base("tester"))
        os.makedirs(self.base("FIRME", "FIRMA-03", "2012"))
        with open(self.base("tester", "SERVER.DBF"), "wb") as f:
            f.write(dbf_bytes(FIVE, [["C:\\KARDONEX\\FIRME\\FIRMA-03\\2012", "03", "2012",
                                      "TRECA", "00"]]))
        r = self.kardonex("admin", answers="close\n")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertEqual(r.lines[0], "[CONFIRMBOX] SERVIS [0, 69648]")
        self.assertEqual(r.lines[1], "  SERVER.DBF IZMENJEN")
        self.assertTrue(r.lines[2].startswith("[DIALOG] "), r.out)
        self.assertIn('display "C:\\KARDONEX\\FIRME\\FIRMA-03\\2012"', r.out)
        fields, records = self.table()
        self.assertEqual(len(fields), 7)
        self.assertEqual(records[0][:4], ["C:\\KARDONEX\\FIRME\\FIRMA-03\\2012", "03", "2012",
                                          "TRECA"])
        # Upgraded once: the next start says nothing about it.
        r = self.kardonex("admin", answers="close\n")
        self.assertTrue(r.lines[0].startswith("[DIALOG] "), r.out)

    def test_a_table_that_cannot_be_made_has_its_own_boxes(self):
        os.makedirs(self.base("tester", "SERVER.DBF"))  # a folder in the way
        r = self.kardonex("admin")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertEqual(r.lines[:2], ["[CONFIRMBOX] STOP PREKID PROGRAMA [0, 69648]",
                                       "  OSTEĆEN SERVER BAZE PODATAKA"])
        # The one box; the table engine's error is only the reason the program ended with.
        self.assertEqual([l for l in r.lines if l.startswith("[")], [r.lines[0]])
        self.assertIn("(OS 21)", r.lines[-1])
        self.assertTrue(os.path.isdir(self.base("tester", "SERVER.DBF")), "nothing is deleted")


if __name__ == "__main__":
    unittest.main()
