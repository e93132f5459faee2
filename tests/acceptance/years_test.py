# Changing the business year through the host program, as a user does it: the year list
# with its summaries, adding, a refused and a done removal, taking a year, and the record.
import os
import unittest

from kxrun import KardonexCase

FIRM = "C:\\KARDONEX\\FIRME\\FIRMA-07"


def dbf_record(path):
    """The first record of a DBF table as field name -> trimmed text."""
    with open(path, "rb") as f:
        data = f.read()
    header = int.from_bytes(data[8:10], "little")
    fields, pos = [], 32
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b"\0")[0].decode("ascii")
        fields.append((name, data[pos + 16]))
        pos += 32
    rec, at = {}, header + 1
    for name, width in fields:
        rec[name] = data[at:at + width].decode("cp1250").rstrip()
        at += width
    return rec


class YearsTest(KardonexCase):
    def setUp(self):
        super().setUp()
        r = self.kardonex("set-admin-code", answers="tajna\ntajna\n")
        self.assertEqual(r.status, 0, r.out + r.err)
        firm = self.host("c", "KARDONEX", "FIRME", "FIRMA-07")
        for year in ("2001", "2005", "2010"):
            os.makedirs(os.path.join(firm, year))
        for i in range(12):  # 3,250,000 bytes in all
            with open(os.path.join(firm, "2005", "F%02d.DBF" % i), "wb") as f:
                f.write(b"x" * (270000 if i < 11 else 280000))
        for name in ("KNJIGA.DBF", "KONTO.DBF"):
            with open(os.path.join(firm, "2010", name), "wb") as f:
                f.write(b"x" * 1000)
        self.firm = firm

    def change(self, answers):
        # The stored record names FIRMA-07 with a firm code of 01: the repair must derive
        # 07 from the address.
        return self.eval("__DB_PUT()",
                         '__CREATE_SERVER_UPIS("%s\\2001", "01", "PROBA", "2001")' % FIRM,
                         "__DB_PUT()", "PROMENI_GODINU()", "RESTART_GODINE", "DB_adresa",
                         "DB_firma", "DB_godina", answers=answers)

    def test_add_refuse_remove_and_take(self):
        r = self.change("\n".join([
            "key +", "text tajna", "yes", "2006",
            "row 4", "key -",                        # 2001, the active year
            "row 1", "key -", "text tajna", "yes",   # 2010 with its files
            "row 2", "key Enter",                    # 2005
        ]) + "\n")
        self.assertEqual(r.status, 0, r.out + r.err)
        out = r.out

        opening = out.index("[DIALOG] POSLOVNE GODINE")
        self.assertEqual(out[opening:].splitlines()[2:6], [
            '* browse 3 rows, row 3 "Godina" "Baza podataka  "',
            '    1 "2010" "(2) 0.0 MB"',
            '    2 "2005" "(12) 3.1 MB"',
            '  > 3 "2001" "slobodno"'])

        added = out.index("[C_PORUKA] Otvorena je 2006 poslovna godina")
        self.assertIn("na lokaciju: %s\\2006" % FIRM, out[added:added + 200])
        self.assertEqual(out[added:].split("[DIALOG] POSLOVNE GODINE\n", 1)[1].splitlines()[1:6], [
            '* browse 4 rows, row 4 "Godina" "Baza podataka  "',
            '    1 "2010" "(2) 0.0 MB"',
            '    2 "2006" "slobodno"',
            '    3 "2005" "(12) 3.1 MB"',
            '  > 4 "2001" "slobodno"'])

        refused = out.index("> key -\n")
        self.assertTrue(out[refused:].startswith(
            "> key -\n[C_GRESKA]\n  Ne može se brisati aktivna poslovna godina\n"), out[refused:])

        removed = out.index("[C_PORUKA] STOP\n  Obrisana poslovna godina 2010")
        self.assertIn("[C__SIFRA]", out[refused + 10:removed])
        self.assertIn("[F_ND] Brisanje Godine 2010", out[refused:removed])
        # The removal shows its progress against the two files the year list counted.
        self.assertIn("[PROGRESS] Brisanje Godine 2010\n  Obrisano datoteka: 0 od 2\n"
                      "  Obrisano datoteka: 2 od 2\n", out[refused:removed])
        self.assertFalse(os.path.exists(os.path.join(self.firm, "2010")))
        self.assertTrue(os.path.isdir(os.path.join(self.firm, "2006")))

        self.assertIn('[C__PORUKA] 2005 [NIL, "VB"]\n  Aktivirana je poslovna godina 2005\n', out)
        self.assertEqual(r.results()[3:], [
            ".T.", ".T.", '"%s\\2005"' % FIRM, '"07"', '"2005"'])

        rec = dbf_record(self.host("c", "KARDONEX", "tester", "SERVER.DBF"))
        self.assertEqual((rec["DB_ADRESA_"], rec["DB_FIRMA_"], rec["DB_GODINA_"]),
                         (FIRM + "\\2005", "07", "2005"))

        # The next start works on the new year.
        again = self.eval("__DB_PUT()", "DB_adresa", "LISTA_GODINA_ARRAY()")
        self.assertEqual(again.results()[1:], [
            '"%s\\2005"' % FIRM,
            '{{"2006", "slobodno"}, {"2005", "(12) 3.1 MB"}, {"2001", "slobodno"}}'])

    def test_leaving_changes_nothing(self):
        for answers in ("key Esc\n", "press Exit\n", ""):
            with self.subTest(answers=answers):
                r = self.change(answers)
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertEqual(r.results()[3:], [
                    ".F.", ".F.", '"%s\\2001"' % FIRM, '"01"', '"2001"'])
                self.assertNotIn("Aktivirana", r.out)
                rec = dbf_record(self.host("c", "KARDONEX", "tester", "SERVER.DBF"))
                self.assertEqual(rec["DB_ADRESA_"], FIRM + "\\2001")


if __name__ == "__main__":
    unittest.main()
