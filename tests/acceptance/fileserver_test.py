# SERVER.DBF through the host program: a damaged or empty table ends the program after
# its boxes, a busy one is kept, the fall-back to the zero data folder, and forty
# processes writing the record at once.
import os
import subprocess
import sys
import unittest

from kxrun import BIN, KardonexCase


class FileServerTest(KardonexCase):
    def table(self):
        return self.host("c", "KARDONEX", "tester", "SERVER.DBF")

    def test_unusable_tables_end_the_program_and_are_deleted(self):
        cases = [
            ("empty file", b"", ["[CONFIRMBOX] Greška: 1012 [0, 16]",
                                 "  8999: OŠTEĆEN JE FAJL SERVER.DBF",
                                 "  8034: ZAUZET U MREŽI SERVER.DBF",
                                 "[CONFIRMBOX] SERVER JE REPARIRAN [0, 16]",
                                 "  * PONOVO STARTUJTE PROGRAM *"]),
            ("header only", None, ["[CONFIRMBOX] SERVER JE REKONSTRUISAN [0, 16]",
                                   "  * PONOVO STARTUJTE PROGRAM *"]),
        ]
        for name, content, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.eval("__DB_PUT()").status, 0)
                if content is None:  # a sound table without records: keep its header only
                    with open(self.table(), "rb") as f:
                        data = f.read()
                    header = int.from_bytes(data[8:10], "little")
                    data = data[:4] + (0).to_bytes(4, "little") + data[8:header] + b"\x1a"
                else:
                    data = content
                with open(self.table(), "wb") as f:
                    f.write(data)
                r = self.eval("__DB_PUT()", "1")
                self.assertEqual(r.status, 3, r.out)
                self.assertEqual([l for l in r.lines if not l.startswith("(program ended")],
                                 expected)
                self.assertFalse(os.path.exists(self.table()))
        # The next start makes a fresh table with the default record.
        r = self.eval("__DB_PUT()", "DB_adresa")
        self.assertEqual(r.results()[-1], '"C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"')

    def test_stored_address_that_is_gone_falls_back_with_its_box(self):
        self.eval("__DB_PUT()")
        r = self.eval('__CREATE_SERVER_UPIS("C:\\KARDONEX\\FIRME\\FIRMA-22\\2011", "22")',
                      "__DB_PUT()", "DB_adresa", "DB_firma")
        self.assertEqual(r.status, 0, r.out)
        box = r.out[r.out.index("[C__GRESKA]"):].splitlines()[:10]
        self.assertEqual(box, [
            '[C__GRESKA] Baza podataka :: Nulti Data folder: [13, "V", "R"]',
            "  Nemoguć pristup podacima firme",
            "  na učitanoj adresi (u folderu):",
            "  C:\\KARDONEX\\FIRME\\FIRMA-22\\2011",
            "   ",
            "  Formira se Nulti Data folder",
            "  sa Nultom Bazom podataka na",
            "  koju se aplikacija konektuje:",
            "  C:\\KARDONEX\\FIRME\\FIRMA-01\\2001",
            "   "])
        self.assertEqual(r.results()[2:], ['"C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"', '"22"'])

    def test_a_user_name_with_a_trailing_dot_starts(self):
        # Windows drops the dot from the folder's name, and so from every path through it.
        r = self.eval("__DB_PUT()", "DB_adresa", user="a.")
        self.assertEqual((r.status, r.results()[-1]),
                         (0, '"C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"'), r.out)
        self.assertTrue(os.path.exists(self.host("c", "KARDONEX", "a", "SERVER.DBF")))
        self.assertEqual(self.eval("__DB_PUT()", user="a.").out, "=> NIL\n")

    def test_forty_writers_at_once_leave_one_whole_record(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        procs = []
        for i in range(40):
            expr = ('__CREATE_SERVER_UPIS("C:\\KARDONEX\\FIRME\\FIRMA-%02d\\20%02d", "%02d", '
                    '"Pisac broj %d", "20%02d", "%02d", "Objekat %d", "%02d")'
                    % (i, i, i, i, i, i, i, i))
            argv = [BIN, "--root", self.root, "--user", "tester", "--ui", "script", "eval", expr]
            procs.append(subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          stdin=subprocess.DEVNULL, text=True))
        for p in procs:
            out, err = p.communicate(timeout=120)
            self.assertEqual((p.returncode, out.strip()), (0, "=> NIL"), err)

        with open(self.table(), "rb") as f:
            data = f.read()
        count = int.from_bytes(data[4:8], "little")
        header = int.from_bytes(data[8:10], "little")
        width = int.from_bytes(data[10:12], "little")
        self.assertEqual(count, 1)
        self.assertEqual(len(data), header + width + 1)
        rec = data[header + 1:header + width].decode("cp1250")
        fields = [rec[0:140], rec[140:142], rec[142:146], rec[146:286], rec[286:288],
                  rec[288:358], rec[358:360]]
        i = int(fields[1])
        self.assertEqual([f.rstrip() for f in fields], [
            "C:\\KARDONEX\\FIRME\\FIRMA-%02d\\20%02d" % (i, i), "%02d" % i, "20%02d" % i,
            "Pisac broj %d" % i, "%02d" % i, "Objekat %d" % i, "%02d" % i])


if __name__ == "__main__":
    unittest.main()
