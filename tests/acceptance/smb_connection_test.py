# A server as the client meets it: a firm of many years is read over several connections,
# and a server that never takes the connection is given up soon, with the cause.
import os
import shutil
import socket
import time
import unittest

import sambaserver
from kxrun import KardonexCase, ads_program_folder

SHARE = "\\\\SRV\\KARDONEX"


def setUpModule():
    sambaserver.require_samba()


class YearListOverSmbTest(sambaserver.ServerPerClass, KardonexCase):
    """A firm of many years is read over several connections side by side."""

    def setUp(self):
        super().setUp()
        self.server.configure(self.root)

    def firm(self, years):
        """Year folders, each with its own count and sizes of files, a hidden file and a
        sub-folder that do not count; the rows the year list should give."""
        firm = os.path.join(self.server.share, "FIRME", "FIRMA-07")
        shutil.rmtree(firm, True)
        rows = []
        for k, year in enumerate(years):
            folder = os.path.join(firm, year)
            os.makedirs(os.path.join(folder, "ARHIVA"))
            sizes = [(k * 37 + i * 1013) * 211 for i in range(k % 5)]
            for i, size in enumerate(sizes):
                with open(os.path.join(folder, "F%d.DBF" % i), "wb") as f:
                    f.truncate(size)
            with open(os.path.join(folder, ".skriven"), "wb") as f:
                f.write(b"x" * 5000)
            summary = "(%d) %.1f MB" % (len(sizes), sum(sizes) / 1024 / 1024 + 0.04) \
                if sizes else "slobodno"
            rows.append('{"%s", "%s"}' % (year, summary))
        return "{" + ", ".join(sorted(rows, reverse=True)) + "}"

    def test_each_year_as_one_connection_would_give_it(self):
        cases = [
            ("a few years, one connection", ["2001", "2005", "2010"]),
            ("many years, several connections", [str(2001 + y) for y in range(60)]),
        ]
        for name, years in cases:
            with self.subTest(name):
                expected = self.firm(years)
                r = self.kardonex("--data-folder", SHARE + "\\FIRME\\FIRMA-07\\2001", "eval",
                                  "LISTA_GODINA_ARRAY()")
                self.assertEqual(r.status, 0, r.out + r.err)
                self.assertEqual(r.results(), [expected])


class ServerThatTakesNoConnectionTest(KardonexCase):
    """A port whose queue is full: the connection is never taken, as on a host that is off."""

    def setUp(self):
        super().setUp()
        self.listener = socket.socket()
        self.addCleanup(self.listener.close)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.port = self.listener.getsockname()[1]
        for _ in range(3):  # fill the queue; further connections wait unanswered
            c = socket.socket()
            self.addCleanup(c.close)
            c.setblocking(False)
            try:
                c.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
        with open(os.path.join(self.root, "servers.ini"), "w") as f:
            f.write("[SRV]\naddress = 127.0.0.1\nport = %d\n" % self.port)

    def test_each_try_is_given_up_at_the_connect_limit_with_the_cause(self):
        ads_program_folder(self.root)
        started = time.monotonic()
        r = self.kardonex("--set", 'DB_adresa="%s\\FIRME\\FIRMA-01\\2001"' % SHARE, "eval",
                          'POSTOJI_LI_FOLDER("%s\\FIRME")' % SHARE,
                          "ADS__OPEN_KARDONEX(SERVER_DRIVE())")
        elapsed = time.monotonic() - started
        self.assertEqual(r.status, 3, r.out + r.err)
        self.assertEqual(r.results()[0], "1")
        line = next(l for l in r.lines if "Server connection Error" in l)
        self.assertIn("Deljeni folder %s nije dostupan: " % SHARE, line)
        self.assertIn("ne odgovara na 127.0.0.1:%d" % self.port, line)
        # libsmbclient alone would wait 20 s for each of its two connects.
        self.assertLess(elapsed, 20, "both tries were given up at the connect limit")


if __name__ == "__main__":
    unittest.main()
