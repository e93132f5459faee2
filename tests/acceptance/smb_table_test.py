# Tables on a share reached over SMB, nothing mapped under unc/: the main window's "Firma"
# writes FIRMA.DBF on the server, and BAZA reads the firm's name back from there.
import os
import unittest

from kill_test import read_table
from smb_test import SHARE, START, SmbCase, setUpModule  # noqa: F401 (skips without samba)


class TablesOnTheShareTest(SmbCase):
    def test_the_firm_name_goes_to_the_server_and_comes_back(self):
        self.on_server("FIRME", "FIRMA-01", "2001")
        self.assertEqual(self.eval(*START).status, 0)
        self.assertFalse(os.path.exists(os.path.join(self.root, "unc")))

        r = self.kardonex("admin", answers="press Firma\ntext Pera Perić d.o.o.\nclose\n")
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertNotIn("Naziv firme nije upisan", r.out)
        self.assertIn('  display "01 - Pera Perić d.o.o. - 2001"', r.lines)

        table = read_table(os.path.join(self.server.share, "FIRME", "FIRMA-01", "2001",
                                        "FIRMA.DBF"))
        self.assertEqual(table, [["NAZIV"], [["Pera Perić d.o.o."]]])
        r = self.eval(*START, "__BAZA()", "P_NAZIV", "DB_adresa")
        self.assertEqual(r.status, 0, r.out)
        self.assertEqual(r.results()[-2:], ['"Pera Perić d.o.o."',
                                             '"%s\\FIRME\\FIRMA-01\\2001"' % SHARE])


if __name__ == "__main__":
    unittest.main()
