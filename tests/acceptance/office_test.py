# An office on a server of its own (our smbd): installation day on an empty share with
# several client machines, a share that is not shared, a change of the ADS marker either
# way, and a change of address killed between its writes.
import os
import shutil
import tempfile
import unittest

import sambaserver
from kill_test import ENDED, read_table
from kxrun import BIN, KardonexCase, Run

import subprocess

SHARE = "\\\\SRV\\KARDONEX"
NULTI = "\\FIRME\\FIRMA-01\\2001"


def setUpModule():
    sambaserver.require_samba()


def boxes(out):
    """The headers of the boxes and dialogs a transcript shows, in order."""
    return [l for l in out.splitlines() if l.startswith("[")]


class OfficeCase(sambaserver.ServerPerClass, KardonexCase):
    def setUp(self):
        super().setUp()
        self.server.empty()
        self.machines = {}

    def machine(self, name):
        """A client machine of its own: a machine root in mode ADS that names the server."""
        if name not in self.machines:
            root = tempfile.mkdtemp(prefix="kx-office-%s-" % name.lower())
            self.addCleanup(shutil.rmtree, root, True)
            self.machines[name] = self.server.client_machine(root)
        return self.machines[name]

    def base(self, machine, *parts):
        return os.path.join(self.machine(machine), "drives", "c", "KARDONEX", *parts)

    def on(self, machine, user, *args, answers="", env=None):
        """kardonex on a client machine as one of its users."""
        argv = [BIN, "--root", self.machine(machine), "--user", user, "--computer", machine,
                "--ui", "script"] + list(args)
        e = {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}
        e.update(env or {})
        return Run(subprocess.run(argv, input=answers, capture_output=True, text=True, env=e,
                                  timeout=60))

    def table(self, machine, user):
        return read_table(self.base(machine, user, "SERVER.DBF"))


class InstallationDayTest(OfficeCase):
    def test_every_user_reaches_the_main_window_by_the_second_start(self):
        # Three clients against an empty share that answers, a third user on the first one
        # after the others. Each user starts until the main window shows, at most three times.
        users = [("PC1", "ana"), ("PC2", "branko"), ("PC3", "ceca"), ("PC1", "dragan")]
        log = []
        for machine, user in users:
            for start in range(1, 4):
                r = self.on(machine, user, "admin", answers="close\n")
                shown = boxes(r.out)
                log.append((machine, user, start, shown))
                if shown and shown[0].startswith("[DIALOG] ADS | Fajl server"):
                    break
            with self.subTest(user=user):
                self.assertLessEqual(start, 2, "\n".join(map(str, log)))
                for gone in ("Nedozvoljena instalacija programa", "Nulti Data folder:",
                             "NEDOSTUPNA", "NEPOTPUNA", "SERVER JE REPARIRAN"):
                    self.assertNotIn(gone, r.out)
                # The user's table stays and names the server's zero data folder.
                rec = self.table(machine, user)[1][0]
                self.assertEqual(rec[0], SHARE + NULTI)
        # The first start of the first user is the only one that stops: it makes the server's
        # folders, and its last box says what it made there.
        first = [b for m, u, s, b in log if (m, u, s) == ("PC1", "ana", 1)][0]
        self.assertEqual(first[0], '[C__PROCITAJ] STOP :: SERVER JE NEISPRAVAN - PREKID PROGRAMA [3333, "V", "R"]')
        self.assertEqual(first[-1], '[C__PORUKA] SERVERSKA BAZA PODATAKA JE OK [12, "V"]')
        starts = {(m, u): s for m, u, s, _ in log}
        self.assertEqual(starts, {("PC1", "ana"): 2, ("PC2", "branko"): 1, ("PC3", "ceca"): 1,
                                  ("PC1", "dragan"): 1})
        for user in ("ana", "branko", "ceca", "dragan"):
            self.assertTrue(os.path.isdir(os.path.join(self.server.share, user)), user)
        self.assertTrue(os.path.isfile(os.path.join(self.server.share, "FIRME", "FIRMA-01",
                                                    "2001", "ZEMOTEKNIKA")))

    def test_the_first_start_names_what_it_made_on_the_server(self):
        r = self.on("PC1", "ana", "admin")
        self.assertEqual(r.status, 3, r.out + r.err)
        box = r.block("[C__PORUKA] SERVERSKA BAZA PODATAKA JE OK")
        self.assertIn("  %s\\ana" % SHARE, box)
        self.assertIn("  %s%s" % (SHARE, NULTI), box)
        self.assertIn("  DATABASE OK PONOVO STARTUJ PROGRAM", box)


class NoSuchShareTest(OfficeCase):
    def test_a_share_that_is_not_shared_is_said_so_and_nothing_is_changed(self):
        # The client asks for KARDONEX2, which the server does not share.
        with open(self.base("PC1", "kardonex.ini"), "w") as f:
            f.write("[APPSYS]\ndatabase=2\n")
        share2 = "\\\\SRV\\KARDONEX2"
        cases = [
            ("the access check", ["eval", "PROVERI_PRISTUP_SERVERU()"],
             "[C__PROCITAJ] STOP :: SERVER JE NEISPRAVAN - PREKID PROGRAMA",
             "  UZROK: deljeni folder %s nije dostupan:" % share2),
            ("the start", ["admin"], "[C__GRESKA] DELJENI FOLDER NIJE DOSTUPAN - PREKID PROGRAMA",
             "  Deljeni folder %s nije dostupan:" % share2),
        ]
        for name, args, title, first in cases:
            with self.subTest(name):
                r = self.on("PC1", "ana", *args)
                self.assertEqual(r.status, 3, r.out + r.err)
                box = r.block(title)
                self.assertIn(first, box)
                self.assertIn("         server SRV nema deljeni folder KARDONEX2" if name == "the access check"
                              else "       server SRV nema deljeni folder KARDONEX2", box)
                self.assertIn("  Na računaru serveru SRV šerujte folder KARDONEX2", box)
                self.assertNotIn("  Kada server bude dostupan, ponovo startujte program.", box)
                self.assertNotIn("Formira se Nulti Data folder servera", r.out)
                self.assertNotIn("Nedozvoljena instalacija programa", r.out)
        # The table made by the start names the server's zero data folder and stays.
        self.assertEqual(self.table("PC1", "ana")[1][0][0], share2 + NULTI)
        self.assertEqual(os.listdir(self.server.share), [])


class ModeChangeTest(OfficeCase):
    def test_the_year_survives_the_marker_going_and_coming(self):
        for folder in ("FIRMA-03\\2012", "FIRMA-01\\2001"):
            os.makedirs(os.path.join(self.server.share, "FIRME", *folder.split("\\")))
        os.makedirs(self.base("PC1", "FIRME", "FIRMA-03", "2012"))
        self.assertEqual(self.on("PC1", "ana", "admin", answers="close\n").status, 3)
        r = self.on("PC1", "ana", "eval", "__DB_PUT()",
                    '__CREATE_SERVER_UPIS("%s\\FIRME\\FIRMA-03\\2012", "03", "TRECA", "2012")' % SHARE)
        self.assertEqual(r.status, 0, r.out)
        marker = self.base("PC1", "ADS")
        steps = [
            ("ADS -> LOC", False, "C:\\KARDONEX\\FIRME\\FIRMA-03\\2012", "ADS -> LOC"),
            ("LOC -> ADS", True, SHARE + "\\FIRME\\FIRMA-03\\2012", "LOC -> ADS"),
        ]
        for name, ads, expected, title in steps:
            with self.subTest(name):
                if ads:
                    open(marker, "w").close()
                else:
                    os.remove(marker)
                r = self.on("PC1", "ana", "admin", answers="close\n")
                self.assertEqual(r.status, 3, r.out + r.err)
                shown = boxes(r.out)
                self.assertEqual(shown[0], '[C__PORUKA] PROMENA MODA RADA :: %s [12, "V"]' % title)
                self.assertTrue(shown[1].startswith("[DIALOG] "), r.out)
                box = r.block("[C__PORUKA] PROMENA MODA RADA")
                self.assertIn("       " + expected, box)
                self.assertIn("  Nijedan fajl nije obrisan.", box)
                self.assertNotIn("Nedozvoljena instalacija programa", r.out)
                rec = self.table("PC1", "ana")[1][0]
                self.assertEqual(rec[:4], [expected, "03", "2012", "TRECA"])
                # The next start has nothing to say.
                r = self.on("PC1", "ana", "admin", answers="close\n")
                self.assertTrue(boxes(r.out)[0].startswith("[DIALOG] "), r.out)

    def test_a_year_that_the_other_tree_lacks_is_its_zero_data_folder(self):
        os.makedirs(os.path.join(self.server.share, "FIRME", "FIRMA-01", "2001"))
        self.on("PC1", "ana", "admin", answers="close\n")
        os.remove(self.base("PC1", "ADS"))
        os.makedirs(self.base("PC1", "FIRME", "FIRMA-07", "2016"))
        r = self.on("PC1", "ana", "eval", "__DB_PUT()",
                    '__CREATE_SERVER_UPIS("C:\\KARDONEX\\FIRME\\FIRMA-07\\2016", "07", "SEDMA")')
        self.assertEqual(r.status, 0, r.out)
        open(self.base("PC1", "ADS"), "w").close()
        r = self.on("PC1", "ana", "admin", answers="close\n")
        box = r.block("[C__PORUKA] PROMENA MODA RADA")
        self.assertIn("  Te firme i poslovne godine ovde nema, pa", box)
        self.assertIn("       " + SHARE + NULTI, box)
        self.assertTrue(boxes(r.out)[1].startswith("[DIALOG] "), r.out)
        self.assertEqual(self.table("PC1", "ana")[1][0][:4], [SHARE + NULTI, "01", "2001", ""])
        self.assertTrue(os.path.isdir(self.base("PC1", "FIRME", "FIRMA-07", "2016")))


class AddressChangeKillTest(OfficeCase):
    """A change of address killed between its two writes leaves a record that agrees with
    its own address, on the share as on the disk."""

    def test_a_kill_between_the_writes_of_a_change_of_address(self):
        for folder in ("FIRMA-05\\2015", "FIRMA-05\\2016", "FIRMA-01\\2001", "FIRMA-07\\2016"):
            os.makedirs(os.path.join(self.server.share, "FIRME", *folder.split("\\")))
        start = ["__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()"]
        old = SHARE + "\\FIRME\\FIRMA-05\\2015"
        year = SHARE + "\\FIRME\\FIRMA-05\\2016"
        firm = SHARE + "\\FIRME\\FIRMA-07\\2016"
        zero = SHARE + NULTI
        changes = [  # entry, the call, its answers, the new address, its firm, year and name
            ("the passive address made active, another year", "KONEKTUJ_DBASE_MREZNUADRESU()",
             "yes\n", year, ["05", "2016", "PETA"]),
            ("the passive address made active, another firm", "KONEKTUJ_DBASE_MREZNUADRESU()",
             "yes\n", firm, ["07", "2016", ""]),
            ("the entry", 'ZADAJ_DBASE_MREZNUADRESU("SERVER.DBF")',
             "text %s\npress OK\n" % year, year, ["05", "2016", "PETA"]),
            ("the reset to the zero data folder", 'KONEKTUJ_DBASE_NULTIFOLDER("%s")' % zero, "",
             zero, ["01", "2001", ""]),
        ]
        for name, call, answers, new, derived in changes:
            points = 0
            for point in range(1, 80):
                r = self.on("PC1", "ana", "eval", *start,
                            '__CREATE_SERVER_UPIS("%s", "05", "PETA", "2015")' % old)
                self.assertEqual(r.status, 0, r.out)
                with open(self.base("PC1", "DBF", "SERVER.NET"), "w") as f:
                    f.write(new)
                # Killed at the point-th change of a file.
                r = self.on("PC1", "ana", "eval", *start, call, answers=answers,
                            env={"KARDONEX_FAULT": "anychange:%d:end" % point})
                rec = self.table("PC1", "ana")[1][0]
                with self.subTest(name, point=point):
                    self.assertIn(rec[0], (old, new))
                    self.assertEqual(rec[1:4], derived if rec[0] == new else ["05", "2015", "PETA"])
                if r.status == 0:
                    self.assertEqual(rec[0], new, r.out)
                    break
                self.assertEqual(r.status, ENDED, r.out + r.err)
                points += 1
            self.assertEqual(r.status, 0, "%s runs through in the end" % name)
            self.assertGreater(points, 1, name)

if __name__ == "__main__":
    unittest.main()
