# SERVER.DBF against a DBF reader and writer we did not write (Debian's python3-dbf):
# the table we make opens there, and a table made there loads here.
import os
import unittest

import dbf

from acceptance_kxrun import KardonexCase


class ServerDbfInteropTest(KardonexCase):
    def table_path(self):
        return self.host("c", "KARDONEX", "tester", "SERVER.DBF")

    def test_our_table_opens_in_another_reader(self):
        r = self.eval("__DB_PUT()")
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(r.results(), ["NIL"])
        self.assertEqual([l for l in r.lines if not l.startswith("=> ")], [])  # nothing shown

        t = dbf.Table(self.table_path())  # the code page comes from the file itself
        t.open(dbf.READ_ONLY)
        try:
            self.assertEqual(t.codepage.name, "cp1250")
            self.assertEqual(
                [(f, t.field_info(f)[0], t.field_info(f)[1]) for f in t.field_names],
                [("db_adresa_", dbf.FieldType.CHAR, 140), ("db_firma_", dbf.FieldType.CHAR, 2),
                 ("db_godina_", dbf.FieldType.CHAR, 4), ("db_naziv_", dbf.FieldType.CHAR, 140),
                 ("db_objekt_", dbf.FieldType.CHAR, 2), ("db_objeko_", dbf.FieldType.CHAR, 70),
                 ("db_zemo_", dbf.FieldType.CHAR, 2)])
            self.assertEqual(len(t), 1)
            rec = t[0]
            self.assertEqual(rec.db_adresa_.strip(), "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001")
            self.assertEqual(rec.db_objeko_.strip(), "Centralni šifarnik artikala")
            self.assertEqual(rec.db_naziv_.strip(), "DEMO FIRMA ZA PROBNI RAD")
        finally:
            t.close()

    def test_a_table_written_elsewhere_loads_here(self):
        folder = self.host("c", "KARDONEX", "DBF")
        os.makedirs(folder)
        path = os.path.join(folder, "TUDJI.DBF")
        t = dbf.Table(path, "DB_ADRESA_ C(140); DB_FIRMA_ C(2); DB_GODINA_ C(4); "
                            "DB_NAZIV_ C(140); DB_OBJEKT_ C(2); DB_OBJEKO_ C(70); DB_ZEMO_ C(2)",
                      codepage="cp1250", dbf_type="db3")
        t.open(dbf.READ_WRITE)
        t.append(("C:\\KARDONEX\\FIRME\\FIRMA-07\\2015", " 7", "2015", "Čačak šped d.o.o.",
                  "3", "Magacin Đurđevo", "1 "))
        t.close()

        r = self.eval('__CREATE_SERVER_VARIJABLE("C:\\KARDONEX\\DBF\\TUDJI.DBF")',
                      "DB_adresa", "DB_firma", "DB_godina", "DB_naziv", "DB_objekt",
                      "DB_objeko", "DB_zemo")
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(r.results()[1:], [
            '"C:\\KARDONEX\\FIRME\\FIRMA-07\\2015"', '"07"', '"2015"', '"Čačak šped d.o.o."',
            '"03"', '"Magacin Đurđevo"', '"1 "'])


if __name__ == "__main__":
    unittest.main()
