# The main job, kardonex admin: the host's start, the administration window and the stop,
# along the road of one typical event, the change of the business year.
import os
import unittest

from kxrun import KardonexCase


def displays(out):
    return [l.strip() for l in out.splitlines() if l.strip().startswith("display ")]


class AdminTest(KardonexCase):
    def test_first_start_prepares_the_database_and_closing_restarts(self):
        r = self.kardonex("admin", answers="close\n")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertTrue(r.lines[0].startswith("[DIALOG] LOC | Fajl server | Baza podataka"))
        self.assertIn('display "01 - DEMO FIRMA ZA PROBNI RAD - 2001"', r.out)
        self.assertEqual(r.lines[-3:], ['[C__GRESKA] RESTART [13, "CB"]', "  RESTART PROGRAMA",
                                        "(program ended: QUIT_QUIT)"])
        self.assertTrue(os.path.isfile(self.host("c", "KARDONEX", "tester", "SERVER.DBF")))

    def test_changing_the_year_from_the_window(self):
        self.assertEqual(self.kardonex("admin", answers="close\n").status, 3)
        year = self.host("c", "KARDONEX", "FIRME", "FIRMA-01", "2005")
        os.makedirs(year)
        with open(os.path.join(year, "ROBA.DBF"), "w") as f:
            f.write("x" * 2048)

        r = self.kardonex("admin", answers="press Godina\nrow 1\nkey Enter\nclose\n")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertIn("[DIALOG] POSLOVNE GODINE", r.out)
        self.assertIn("  Aktivirana je poslovna godina 2005", r.lines)
        # The window is shown again with the new address before it closes.
        after = r.out[r.out.index("Aktivirana je poslovna godina 2005"):]
        self.assertIn('display "C:\\KARDONEX\\FIRME\\FIRMA-01\\2005"', after)
        # Another year of the same firm keeps the firm's name.
        self.assertIn('display "01 - DEMO FIRMA ZA PROBNI RAD - 2005"', after)
        self.assertIn("  RESTART PROGRAMA", r.lines)

        r = self.kardonex("admin", answers="close\n")
        self.assertEqual(displays(r.out)[1], 'display "C:\\KARDONEX\\FIRME\\FIRMA-01\\2005"')
        self.assertEqual(displays(r.out)[0], 'display "01 - DEMO FIRMA ZA PROBNI RAD - 2005"')

    def test_every_button_leads_to_its_operation(self):
        self.assertEqual(self.kardonex("admin", answers="close\n").status, 3)
        cases = [
            ("Vidi Aktivnu Radnu Bazu Podataka", "[DIALOG] Vidi Adresu Aktivne Baze Podataka programa"),
            ("Unesi Aktivnu Radnu Bazu Podataka", "[DIALOG] Unos Adrese Aktivne Baze Podataka programa"),
            ("Vidi Pasivnu Radnu Bazu Podataka", "[DIALOG] Vidi Adresu Pasivne Baze Podataka programa"),
            ("Unesi Pasivnu Radnu Bazu Podataka", "[DIALOG] Unos Adrese Pasivne Baze Podataka programa"),
            ("Usvoji Pasivnu Radnu Bazu Podataka", "[DIALOG] Poslovne godine firme:"),
            ("Aktiviraj Pasivnu Radnu Bazu Podataka", "[C__NEDA] Promena Aktivne Radne Baze Podataka"),
            ("Podaci", "[XC_KVIDI] FIRMA - podaci Aktivne Radne Baze podataka"),
            ("Firma", "[XC_KEDIT] FIRMA - naziv firme"),
            ("Godina", "[DIALOG] POSLOVNE GODINE"),
            ("Fajl SERVER.DBF", "[DIALOG] LOC | Fajl Server | SERVER.DBF"),
            ("Help", '[C__PROCITAJ] LOC | Fajl server | Baza podataka [NIL, "H", "B"]'),
        ]
        for caption, first in cases:
            with self.subTest(caption):
                r = self.kardonex("admin", answers="press %s\n" % caption)
                self.assertEqual(r.status, 3, r.out + r.err)
                after = r.lines[r.lines.index("> press " + caption) + 1:]
                boxes = [l for l in after if l.startswith("[") and
                         not l.startswith(("[DIALOG] LOC | Fajl server", "[EC_"))]
                self.assertEqual(boxes[0], first)
                self.assertEqual(r.lines[-3], '[C__GRESKA] RESTART [13, "CB"]')

    def test_escape_closes_like_the_exit_button(self):
        for answer in ["key Esc\n", "press Kraj\n", ""]:
            with self.subTest(answer=answer):
                r = self.kardonex("admin", answers=answer)
                self.assertEqual(r.status, 3)
                self.assertIn("  RESTART PROGRAMA", r.lines)


if __name__ == "__main__":
    unittest.main()
