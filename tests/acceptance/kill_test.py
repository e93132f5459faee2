# A writer of SERVER.DBF killed at each call that changes what is stored, in turn: the
# next start finds the whole old record or the whole new one, and neither deletes nor
# rebuilds the table because of the kill.
import glob
import os
import sys
import unittest

from kxrun import KardonexCase

ENDED = 86  # the status of a run that the fault plan ended
FIRME = "C:\\KARDONEX\\FIRME\\"


def dbf_bytes(fields, records):
    """A dBASE III table of character fields [(name, width)] with the records given."""
    header_len = 32 + 32 * len(fields) + 1
    rec_len = 1 + sum(w for _, w in fields)
    out = bytearray(b"\x03\x7d\x0c\x18")
    out += len(records).to_bytes(4, "little") + header_len.to_bytes(2, "little")
    out += rec_len.to_bytes(2, "little") + bytes(17) + b"\xc8" + bytes(2)
    for name, width in fields:
        out += name.encode().ljust(11, b"\0") + b"C" + bytes(4) + bytes([width, 0]) + bytes(14)
    out += b"\x0d"
    for rec in records:
        out += b" " + b"".join(v.encode("cp1250").ljust(w) for v, (_, w) in zip(rec, fields))
    return bytes(out + b"\x1a")


def read_table(path):
    """(field names, records as lists of trimmed texts) of a table, or None when it is not
    a whole table."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    if len(data) < 32:
        return None
    count = int.from_bytes(data[4:8], "little")
    header = int.from_bytes(data[8:10], "little")
    width = int.from_bytes(data[10:12], "little")
    fields = []
    for at in range(32, header - 1, 32):
        fields.append((data[at:at + 11].split(b"\0")[0].decode(), data[at + 16]))
    if len(data) < header + count * width:
        return None
    records = []
    for n in range(count):
        rec = data[header + n * width + 1:header + (n + 1) * width].decode("cp1250")
        values, at = [], 0
        for _, w in fields:
            values.append(rec[at:at + w].rstrip())
            at += w
        records.append(values)
    return [[name for name, _ in fields], records]


class KillTest(KardonexCase):
    FIRME = FIRME  # where the firms lie, as the records name them

    def year_folder(self, firm, year):
        return self.host("c", "KARDONEX", "FIRME", "FIRMA-" + firm, year)

    def table(self):
        return self.host("c", "KARDONEX", "tester", "SERVER.DBF")

    def setUp(self):
        super().setUp()
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        for firm, year in (("05", "2013"), ("07", "2017")):
            os.makedirs(self.year_folder(firm, year), exist_ok=True)

    def upis(self, *values):
        args = ", ".join('"%s"' % v for v in values)
        r = self.eval("__CREATE_SERVER_UPIS(%s)" % args)
        self.assertEqual(r.status, 0, r.out)

    def kill_at_every_point(self, expr, check):
        """Runs expr killed at the 1st, 2nd, ... change until it runs through; check(n)
        looks at what the kill left, the table put back as it was before each run.
        Gives the number of kill points."""
        with open(self.table(), "rb") as f:
            before = f.read()
        n = 0
        while True:
            n += 1
            r = self.eval(expr, env={"KARDONEX_FAULT": "anychange:%d:end" % n})
            if r.status == 0:
                return n - 1
            self.assertEqual(r.status, ENDED, r.out + r.err)
            with self.subTest(kill_point=n):
                check(n)
            with open(self.table(), "wb") as f:
                f.write(before)
            for stray in glob.glob(self.host("c", "server_stari.dbf")):
                os.remove(stray)
            self.assertLess(n, 200)

    def next_start_sees(self, n, *wanted):
        """The next start runs without a box, keeps the table, and its record is one of
        the wanted ones."""
        r = self.eval("__DB_PUT()")
        self.assertEqual(r.status, 0, "kill point %d: %s" % (n, r.out))
        for box in ("REPARIRAN", "REKONSTRUISAN", "[C__GRESKA]", "[CONFIRMBOX]"):
            self.assertNotIn(box, r.out, "kill point %d" % n)
        table = read_table(self.table())
        self.assertIsNotNone(table, "kill point %d" % n)
        self.assertEqual(len(table[1]), 1, "kill point %d" % n)
        self.assertIn(table[1][0], [list(w) for w in wanted], "kill point %d" % n)

    def after_kill(self):
        """What runs between a kill and the look at the file it left."""

    def report(self, name, points):
        sys.stderr.write("\n  %s: %d kill points\n"
                         % (name, points))

    def test_record_write(self):
        old = (self.FIRME + "FIRMA-07\\2017", "07", "2017", "STARA FIRMA", "01", "Stari objekat", "01")
        new = (self.FIRME + "FIRMA-05\\2013", "05", "2013", "NOVA FIRMA", "03", "Objekat tri", "02")
        self.upis(old[0], old[1], old[3], old[2], old[4], old[5], old[6])
        expr = '__CREATE_SERVER_UPIS("%s", "%s", "%s", "%s", "%s", "%s", "%s")' % (
            new[0], new[1], new[3], new[2], new[4], new[5], new[6])
        points = self.kill_at_every_point(expr, lambda n: self.next_start_sees(n, old, new))
        self.assertGreater(points, 0)
        self.assertEqual(read_table(self.table())[1], [list(new)])
        self.report("__CREATE_SERVER_UPIS", points)

    def test_create(self):
        old = (self.FIRME + "FIRMA-07\\2017", "07", "2017", "STARA FIRMA", "01", "Stari objekat", "01")
        new = (self.FIRME + "FIRMA-01\\2001", "01", "2001", "DEMO FIRMA ZA PROBNI RAD", "00",
               "Centralni šifarnik artikala", "00")
        self.upis(old[0], old[1], old[3], old[2], old[4], old[5], old[6])
        points = self.kill_at_every_point("__CREATE_SERVER()",
                                          lambda n: self.next_start_sees(n, old, new))
        self.assertGreater(points, 0)
        self.assertEqual(read_table(self.table())[1], [list(new)])
        self.report("__CREATE_SERVER", points)

    def test_repair(self):
        # The address names firm 05 and year 2013; the record still says 01 and 2001.
        old = (self.FIRME + "FIRMA-05\\2013", "01", "2001", "STARA FIRMA", "01", "Stari objekat", "01")
        self.upis(old[0], old[1], old[3], old[2], old[4], old[5], old[6])
        with open(self.table(), "rb") as f:
            before = f.read()
        r = self.eval("SREDI_SERVER()")
        self.assertEqual(r.status, 0, r.out)
        new = tuple(read_table(self.table())[1][0])
        self.assertEqual(new[:3], (old[0], "05", "2013"))
        with open(self.table(), "wb") as f:
            f.write(before)
        points = self.kill_at_every_point("SREDI_SERVER()",
                                          lambda n: self.next_start_sees(n, old, new))
        self.assertGreater(points, 0)
        self.report("SREDI_SERVER", points)

    def test_restructure(self):
        old_fields = [("DB_ADRESA_", 140), ("DB_FIRMA_", 2), ("DB_GODINA_", 4), ("DB_NAZIV_", 140),
                      ("DB_OBJEKT_", 2)]
        old = [self.FIRME + "FIRMA-05\\2013", "05", "2013", "STARA FIRMA", "03"]
        with open(self.table(), "wb") as f:
            f.write(dbf_bytes(old_fields, [old]))
        names7 = ["DB_ADRESA_", "DB_FIRMA_", "DB_GODINA_", "DB_NAZIV_", "DB_OBJEKT_",
                  "DB_OBJEKO_", "DB_ZEMO_"]

        def check(n):
            self.after_kill()
            table = read_table(self.table())
            self.assertIsNotNone(table, "kill point %d" % n)
            names, records = table
            self.assertIn(names, [[f for f, _ in old_fields], names7], "kill point %d" % n)
            self.assertEqual(records, [old + [""] * (len(names) - 5)], "kill point %d" % n)
            r = self.eval("__P_SERVER()")
            self.assertEqual(r.status, 0, "kill point %d: %s" % (n, r.out))
            self.assertTrue(os.path.exists(self.table()), "kill point %d" % n)

        points = self.kill_at_every_point('__CREATE_SERVER_IZMENI()', check)
        self.assertGreater(points, 0)
        self.assertEqual(read_table(self.table()), [names7, [old + ["", ""]]])
        self.report("__CREATE_SERVER_IZMENI", points)


if __name__ == "__main__":
    unittest.main()
