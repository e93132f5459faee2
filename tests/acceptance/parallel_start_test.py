# A dozen programs of one user started at once on a new machine root all come through
# the start: folders made meanwhile, the table made by another and read while written.
import subprocess
import unittest

from kxrun import BIN, KardonexCase
from kill_test import read_table


class ParallelStartTest(KardonexCase):
    def test_a_dozen_first_starts_at_once_all_finish(self):
        for round_ in range(5):
            root = self.root + "/round%d" % round_
            argv = [BIN, "--root", root, "--user", "tester", "--ui", "script", "eval",
                    "__DB_PUT()", "DB_adresa"]
            procs = [subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL, text=True) for _ in range(12)]
            for p in procs:
                out, err = p.communicate(timeout=120)
                self.assertEqual(
                    (p.returncode, out.splitlines()),
                    (0, ["=> NIL", '=> "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"']), err)
            table = read_table(root + "/drives/c/KARDONEX/tester/SERVER.DBF")
            self.assertEqual(table[1], [["C:\\KARDONEX\\FIRME\\FIRMA-01\\2001", "01", "2001",
                                         "DEMO FIRMA ZA PROBNI RAD", "00",
                                         "Centralni šifarnik artikala", "00"]])

    def test_a_dozen_administrations_at_once_all_reach_the_window(self):
        argv = [BIN, "--root", self.root, "--user", "tester", "--ui", "script", "admin"]
        procs = [subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  stdin=subprocess.PIPE, text=True) for _ in range(12)]
        for p in procs:
            out, err = p.communicate("close\n", timeout=120)
            boxes = [l for l in out.splitlines() if l.startswith("[")]
            self.assertEqual((p.returncode, boxes),
                             (3, ["[DIALOG] LOC | Fajl server | Baza podataka",
                                  '[C__GRESKA] RESTART [13, "CB"]']), out + err)


if __name__ == "__main__":
    unittest.main()
