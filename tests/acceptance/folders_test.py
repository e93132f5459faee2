# Adopting a business-year folder as the passive address through the host program: the
# walk in the directory browser, the refusals, cancelling, sorting and the drive's root.
import os
import unittest

from kxrun import KardonexCase

YEAR = "C:\\KARDONEX\\FIRME\\FIRMA-07\\2005"
# FIRMA-01: . .. 2001; FIRME: . .. FIRMA-01 FIRMA-07; FIRMA-07: . .. 2005 3000 DBF
TO_FIRMA_07 = ["row 2", "key Enter", "row 4", "key Enter"]


class FoldersTest(KardonexCase):
    def setUp(self):
        super().setUp()
        firm = self.host("c", "KARDONEX", "FIRME", "FIRMA-07")
        for name in ("2005", "3000", "DBF"):
            os.makedirs(os.path.join(firm, name))
        for name, size in (("big.dbf", 3000), ("a.dbf", 200), ("small.dbf", 10)):
            with open(os.path.join(firm, "2005", name), "wb") as f:
                f.write(b"x" * size)
        self.server_net = self.host("c", "KARDONEX", "DBF", "SERVER.NET")

    def adopt(self, answers):
        r = self.eval("__DB_PUT()", "FI_SERVER_FILEDIALOG()", answers="\n".join(answers) + "\n")
        self.assertEqual(r.status, 0, r.out + r.err)
        return r

    def passive(self):
        if not os.path.exists(self.server_net):
            return None
        with open(self.server_net, encoding="cp1250") as f:
            return f.read()

    def test_walk_to_a_year_and_take_it(self):
        r = self.adopt(TO_FIRMA_07 + ["row 3", "press Preuzmi naziv foldera", "yes"])
        out = r.out
        # The browser starts in firm 01 whatever the active firm.
        first = out.index("[DIALOG] Poslovne godine firme:")
        self.assertIn('  > 1 "icon" "." ', out[first:])
        self.assertIn('    3 "icon" "2001" ', out[first:])
        self.assertIn("[DIALOG] C:\\KARDONEX\\FIRME\\FIRMA-01\\..", out)
        self.assertIn("[DIALOG] " + YEAR, out)
        self.assertEqual(self.passive(), YEAR)
        box = out[out.index("[C__PORUKA] Izabrana je nova Radna Baza podataka:"):]
        lines = box.splitlines()
        self.assertEqual(lines[1], "  Izabrani folder poslovne godine, izabrana Baza podataka")
        self.assertEqual(lines[3], "  " + YEAR)
        self.assertEqual(lines[5], "  upisana je kao Zadata Baza podataka koja se iz operacije")
        self.assertIn("[C__NEDA] Izaberi Radnu Bazu podataka", out)

    def test_only_a_year_folder_is_taken(self):
        for row in ("4", "5"):  # 3000, DBF
            with self.subTest(row=row):
                r = self.adopt(TO_FIRMA_07 + ["row " + row, "press Preuzmi naziv foldera", "yes"])
                self.assertIn("[C__GRESKA] Stop [13, \"R\"]\n"
                              "  Može se preuzeti samo folder poslovne godine\n"
                              "  iz knjigovodstvene Baze Podataka ove Firme\n", r.out)
                self.assertNotIn("[C__NEDA]", r.out)
                self.assertIsNone(self.passive())

    def test_cancelling_writes_nothing(self):
        for last in ("key Esc", "press Exit", "close"):
            with self.subTest(last=last):
                r = self.adopt(TO_FIRMA_07 + ["row 3", last])
                self.assertNotIn("[C__NEDA]", r.out)
                self.assertNotIn("[C__PORUKA]", r.out)
                self.assertIsNone(self.passive())
        r = self.adopt(TO_FIRMA_07 + ["row 3", "press Preuzmi naziv foldera", "no"])
        self.assertIsNone(self.passive())

    def test_size_order_survives_entering_a_folder(self):
        r = self.adopt(TO_FIRMA_07 + ["key Alt+2", "row 3", "key Enter", "close"])
        last = r.out[r.out.rindex("[DIALOG]"):]
        self.assertIn('highlight "Size"', last)
        names = [l.split('"')[3] for l in last.splitlines() if l[4:5].isdigit()]
        self.assertEqual(names, [".", "..", "small.dbf", "a.dbf", "big.dbf"])

    def test_going_up_reaches_the_drive_root(self):
        # FIRMA-01 -> FIRME -> KARDONEX -> C:\, whose one row is KARDONEX
        r = self.adopt(["row 2", "key Enter", "row 2", "key Enter", "row 2", "key Enter",
                        "row 1", "close"])
        self.assertIn("[DIALOG] C:\\KARDONEX\\..", r.out)
        last = r.out[r.out.rindex("[DIALOG]"):]
        self.assertTrue(last.startswith("[DIALOG] C:\\KARDONEX\n"), last)
        self.assertIn("* grid 1 rows, row 1, column 2", last)
        self.assertIn('  > 1 "icon" "KARDONEX" ', last)


if __name__ == "__main__":
    unittest.main()
