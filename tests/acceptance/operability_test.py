# status, doctor, log and users as an administrator runs them from a shell: what the next
# start would decide without writing a byte, the repairs, the journal, who works where.
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

import jsonschema

import sambaserver
from kill_test import dbf_bytes
from kxrun import BIN, KardonexCase

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA_DIR = os.path.join(os.path.dirname(os.path.abspath(BIN)), "share", "kardonex")
START = ["__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()"]
FIELDS = [("DB_ADRESA_", 140), ("DB_FIRMA_", 2), ("DB_GODINA_", 4), ("DB_NAZIV_", 140),
          ("DB_OBJEKT_", 2), ("DB_OBJEKO_", 70), ("DB_ZEMO_", 2)]
ZERO = "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"
SHARE = "\\\\SRV\\KARDONEX"


def schema(name):
    with open(os.path.join(SCHEMA_DIR, name)) as f:
        return json.load(f)


def snapshot(top):
    """Every entry under a folder: its kind, bytes, mode and time of last change."""
    out = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            data = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    data = f.read()
            out[os.path.relpath(path, top)] = (st.st_mode, st.st_mtime_ns, data)
    return out


class OperabilityCase(KardonexCase):
    def table(self, address, fields=FIELDS, user="tester"):
        rec = [address, "01", "2001", "DEMO", "00", "x", "00"][:len(fields)]
        self.write(self.base(user, "SERVER.DBF"), dbf_bytes(fields, [rec]))

    def status(self, *args, **kw):
        """status --json, checked against the installed schema, and the same run's status."""
        r = self.kardonex("status", "--json", *args, **kw)
        self.assertIn(r.status, (0, 1, 3), r.out + r.err)
        report = json.loads(r.out)
        jsonschema.validate(report, schema("status.schema.json"))
        self.assertEqual(report["next_start"]["exit"], r.status)
        return r.status, report


class StatusTest(OperabilityCase):
    def started(self):
        r = self.eval(*START)
        self.assertEqual(r.status, 0, r.out + r.err)

    def test_each_state_tells_what_the_next_start_would_do_and_nothing_is_written(self):
        def fresh():
            shutil.rmtree(self.root)

        def damaged():
            self.started()
            self.write(self.base("tester", "SERVER.DBF"), b"not a table at all" * 10)

        def empty():
            self.started()
            self.write(self.base("tester", "SERVER.DBF"), dbf_bytes(FIELDS, []))

        def gone():
            self.started()
            self.table("C:\\KARDONEX\\FIRME\\FIRMA-02\\2011")

        def old():
            self.started()
            self.table(ZERO, FIELDS[:5])

        cases = [
            # name, set-up, exit, health, what the report must name
            ("fresh machine", fresh, 1, "missing", "mkdir"),
            ("started once", self.started, 0, "sound", None),
            ("damaged table", damaged, 3, "damaged", "SERVER JE REPARIRAN"),
            ("table without record", empty, 3, "empty", "SERVER JE REKONSTRUISAN"),
            ("address gone", gone, 1, "sound", "fallback"),
            # The start upgrades a table of five fields before anything reads it.
            ("five-field table", old, 1, "old", "upgrade"),
        ]
        for name, make, exit, health, named in cases:
            with self.subTest(name):
                shutil.rmtree(self.root, True)
                os.makedirs(self.root)
                make()
                before = snapshot(self.root) if os.path.exists(self.root) else None
                status, report = self.status()
                text = self.kardonex("status")
                after = snapshot(self.root) if os.path.exists(self.root) else None
                self.assertEqual(before, after, "status wrote under the machine root")
                self.assertEqual((status, text.status), (exit, exit), text.out)
                self.assertEqual(report["serverdbf"]["health"], health)
                self.assertEqual(report["user"], "tester")
                self.assertEqual(report["computer"], "PC7")
                self.assertEqual(report["mode"]["name"], "LOC")
                ns = report["next_start"]
                if named == "mkdir":
                    self.assertIn({"op": "mkdir", "path": "C:\\KARDONEX\\tester"}, ns["changes"])
                    self.assertIn({"op": "replace", "path": "C:\\KARDONEX\\tester\\SERVER.DBF"},
                                  ns["changes"])
                elif named == "fallback":
                    self.assertFalse(report["active"]["exists"])
                    self.assertEqual([d["what"] for d in ns["decisions"]],
                                     ["fallback", "active-address"])
                    self.assertIn("Baza podataka :: Nulti Data folder:",
                                  [b["title"] for b in ns["boxes"]])
                elif named == "upgrade":
                    self.assertIn("serverdbf-upgraded", [d["what"] for d in ns["decisions"]])
                elif named:
                    self.assertEqual(ns["stop_box"]["title"], named)
                    self.assertIn('"%s"' % named, text.out)
                if exit == 0:
                    self.assertIn("Sledeći start       : prolazi bez poruke", text.out)
                    self.assertEqual(ns["boxes"] + ns["changes"] + ns["decisions"], [])

    def test_a_table_held_by_another_program_is_reported_and_kept(self):
        self.started()
        path = self.base("tester", "SERVER.DBF")
        holder = subprocess.Popen([sys.executable, "-c", """
import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
print("held", flush=True)
sys.stdin.read()
""", path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), "held\n")
        before = snapshot(self.root)
        status, report = self.status()
        self.assertEqual(snapshot(self.root), before)
        self.assertEqual(report["serverdbf"]["health"], "held")
        self.assertEqual(status, 3)
        self.assertEqual([d["what"] for d in report["next_start"]["decisions"]],
                         ["serverdbf-refused"])
        self.assertIn("drži drugi program", self.kardonex("doctor").out)

    def test_status_makes_no_write_like_call_under_the_root(self):
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("strace is not installed")
        for prepared in (False, True):
            with self.subTest(started=prepared):
                shutil.rmtree(self.root, True)
                os.makedirs(self.root)
                if prepared:
                    self.eval(*START)
                    self.table("C:\\KARDONEX\\FIRME\\FIRMA-02\\2011")  # a fall-back to decide
                log = os.path.join(self.root, "..", os.path.basename(self.root) + ".strace")
                self.addCleanup(lambda p=log: os.path.exists(p) and os.remove(p))
                argv = [strace, "-f", "-qq", "-y", "-o", log, "-e",
                        "trace=open,openat,creat,mkdir,mkdirat,unlink,unlinkat,rename,renameat,"
                        "renameat2,rmdir,truncate,link,linkat,symlink,symlinkat,chmod,fchmodat,"
                        "utimensat,setxattr,lsetxattr",
                        BIN, "--root", self.root, "--user", "tester", "--computer", "PC7",
                        "status"]
                env = {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}
                # The leak check of a sanitizer build cannot run under a tracer.
                env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
                r = subprocess.run(argv, capture_output=True, text=True, env=env, timeout=120)
                self.assertIn(r.returncode, (1,), r.stdout + r.stderr)
                with open(log) as f:
                    calls = [l for l in f if os.path.realpath(self.root) in l or self.root in l]
                self.assertGreater(len(calls), 3, "strace saw the look at the root")
                writes = [l for l in calls
                          if not re.search(r"\b(open|openat)\(", l) or
                          re.search(r"O_(WRONLY|RDWR|CREAT|TRUNC)", l)]
                self.assertEqual(writes, [])

    def test_usage_errors(self):
        for args in (["status", "now"], ["status", "--repair"], ["doctor", "--yes"],
                     ["log", "-n", "x"], ["users", "-n", "3"], ["eval", "--json", "1"]):
            with self.subTest(args=args):
                r = self.kardonex(*args)
                self.assertEqual(r.status, 2, r.out + r.err)
                self.assertIn("kardonex: ", r.err)


class JournalTest(OperabilityCase):
    def log(self, *args):
        r = self.kardonex("log", "--json", *args)
        entries = [json.loads(l) for l in r.out.splitlines()]
        entry_schema = {"$defs": schema("status.schema.json")["$defs"], "$ref": "#/$defs/entry"}
        for e in entries:
            jsonschema.validate(e, entry_schema)
        return r.status, entries

    def test_every_decision_of_a_start_is_one_line_and_verbose_shows_it(self):
        self.assertEqual(self.log()[0], 1, "no journal before the first start")
        self.eval(*START)
        self.table("C:\\KARDONEX\\FIRME\\FIRMA-02\\2011")
        r = self.kardonex("-v", "eval", *START)
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertRegex(r.err, r"kardonex: \S+Z __DB_PUT: prelaz na Nulti Data folder: "
                                r"C:\\KARDONEX\\FIRME\\FIRMA-02\\2011 → " + re.escape(ZERO))
        status, entries = self.log()
        self.assertEqual(status, 0)
        self.assertEqual([(e["what"], e["procedure"]) for e in entries], [
            ("serverdbf-created", "__CREATE_SERVER"),
            ("fallback", "__DB_PUT"),
            ("active-address", "__CREATE_SERVER_UPIS")])
        move = entries[2]
        self.assertEqual((move["old"], move["new"], move["user"], move["computer"]),
                         ("C:\\KARDONEX\\FIRME\\FIRMA-02\\2011", ZERO, "tester", "PC7"))
        self.assertEqual(self.log("-n", "1")[1], entries[-1:])
        text = self.kardonex("log", "-n", "2")
        self.assertEqual(len(text.lines), 2)
        self.assertIn("aktivna adresa: C:\\KARDONEX\\FIRME\\FIRMA-02\\2011 → " + ZERO,
                      text.lines[1])
        # The last entry is in the status as well.
        self.assertEqual(StatusTest.status(self)[1]["last_entry"], entries[-1])

    def test_a_full_journal_is_rotated_once_and_read_across_both(self):
        self.eval(*START)
        old = json.dumps({"time": "2026-01-01T00:00:00Z", "user": "tester", "computer": "PC7",
                          "process": 1, "procedure": "X", "what": "mode", "old": "",
                          "new": "", "why": ""}) + "\n"
        path = self.base("tester", "kardonex.log")
        self.write(path, old * (1024 * 1024 // len(old) + 1))
        self.write(self.base("tester", "kardonex.log.1"), "the older one\n")
        self.eval('__CREATE_SERVER_UPIS("C:\\KARDONEX\\FIRME\\FIRMA-01\\2002")')
        with open(path + ".1") as f:
            self.assertTrue(f.read().startswith(old), "the full file moved aside, the older gone")
        with open(path) as f:
            lines = f.read().splitlines()
        self.assertEqual([json.loads(l)["what"] for l in lines], ["active-address"])
        status, entries = self.log("-n", "3")
        self.assertEqual([e["what"] for e in entries], ["mode", "mode", "active-address"])

    def test_a_journal_that_cannot_be_written_stops_nothing(self):
        os.makedirs(self.base("tester", "kardonex.log"))  # a folder where the file belongs
        self.table("C:\\KARDONEX\\FIRME\\FIRMA-02\\2011")
        r = self.eval(*START, "DB_adresa")
        self.assertEqual(r.status, 0, r.out + r.err)
        self.assertEqual(r.results()[-1], '"%s"' % ZERO)
        self.assertEqual(r.err, "")
        self.assertEqual([l for l in r.lines if l.startswith("[")],
                         ['[C__GRESKA] Baza podataka :: Nulti Data folder: [13, "V", "R"]'])


class DoctorTest(OperabilityCase):
    def test_each_broken_state_is_repaired_and_then_the_start_goes_through(self):
        def fresh():
            shutil.rmtree(self.root)

        def damaged():
            self.eval(*START)
            self.write(self.base("tester", "SERVER.DBF"), b"\x03 damaged" * 7)

        def empty():
            self.eval(*START)
            self.write(self.base("tester", "SERVER.DBF"), dbf_bytes(FIELDS, []))

        def old():
            self.eval(*START)
            self.table(ZERO, FIELDS[:5])

        def gone():
            self.eval(*START)
            self.table("C:\\KARDONEX\\FIRME\\FIRMA-02\\2011")

        def folders():
            self.eval(*START)
            shutil.rmtree(self.base("REPORT"))

        cases = [("fresh machine", fresh, []), ("damaged table", damaged, []),
                 ("table without record", empty, []), ("five-field table", old, []),
                 ("address gone", gone, ["--yes"]), ("folder missing", folders, [])]
        for name, make, more in cases:
            with self.subTest(name):
                shutil.rmtree(self.root, True)
                os.makedirs(self.root)
                make()
                before = snapshot(self.root) if os.path.exists(self.root) else None
                look = self.kardonex("doctor")
                self.assertIn("PROBLEM: ", look.out)
                self.assertIn("  Uradite: ", look.out)
                self.assertNotEqual(look.status, 0)
                self.assertEqual(before, snapshot(self.root) if before is not None else None,
                                 "doctor without --repair wrote")
                fix = self.kardonex("doctor", "--repair", *more)
                self.assertEqual(fix.status, 0, fix.out + fix.err)
                self.assertIn("Popravljeno: ", fix.out)
                self.assertNotIn("NIJE popravljeno", fix.out)
                self.assertEqual(self.kardonex("status").status, 0, name)
                if name == "damaged table":
                    kept = glob.glob(self.base("tester", "SERVER.DBF.damaged-*"))
                    self.assertEqual(len(kept), 1)
                    with open(kept[0], "rb") as f:
                        self.assertEqual(f.read(), b"\x03 damaged" * 7)
                    self.assertRegex(kept[0], r"\.damaged-\d{8}-\d{6}$")

    def test_a_gone_address_is_kept_without_yes(self):
        self.eval(*START)
        self.table("C:\\KARDONEX\\FIRME\\FIRMA-02\\2011")
        r = self.kardonex("doctor", "--repair")
        self.assertEqual(r.status, 1, r.out)
        self.assertIn("Preskočeno: aktivna adresa C:\\KARDONEX\\FIRME\\FIRMA-02\\2011 ostaje", r.out)
        with open(self.base("tester", "SERVER.DBF"), "rb") as f:
            self.assertIn(b"FIRMA-02\\2011", f.read())

    def test_a_sound_machine_needs_nothing(self):
        self.eval(*START, "ZADAJ_DBASE_MREZNUADRESU('X')", "VIDI_DBASE_MREZNU_ADRESU()")
        r = self.kardonex("doctor", "--repair")
        self.assertEqual(r.status, 0, r.out)
        self.assertTrue(r.out.startswith("Sve provere su u redu.\n"), r.out)


def setUpModule():
    global SAMBA_SKIP
    SAMBA_SKIP = sambaserver.install_missing()


class ServerTest(sambaserver.ServerPerClass, OperabilityCase):
    """Mode ADS against our own smbd: the share's round trip, a server that is down, and
    who works where across clients."""

    @classmethod
    def setUpClass(cls):
        if SAMBA_SKIP:
            raise unittest.SkipTest(SAMBA_SKIP)
        super().setUpClass()

    def setUp(self):
        super().setUp()
        self.server.empty()
        self.server.client_machine(self.root)
        for folder in ("2001", "2005", "2010"):
            os.makedirs(os.path.join(self.server.share, "FIRME", "FIRMA-01", folder))

    def test_status_on_the_share_writes_nothing_here_or_there(self):
        r = self.eval(*START, user="tester")
        self.assertEqual(r.status, 0, r.out + r.err)
        here, there = snapshot(self.root), snapshot(self.server.share)
        status, report = self.status()
        self.assertEqual((snapshot(self.root), snapshot(self.server.share)), (here, there))
        self.assertEqual(status, 0, json.dumps(report["next_start"], indent=1))
        self.assertEqual(report["mode"]["name"], "ADS")
        self.assertEqual(report["server"]["server_drive"], SHARE)
        self.assertEqual(report["server"]["from"], "server.net")
        self.assertTrue(report["share"]["reachable"])
        self.assertGreaterEqual(report["share"]["round_trip_ms"], 0)
        self.assertTrue(report["active"]["accepted"])
        self.assertEqual(report["active"]["address"], SHARE + "\\FIRME\\FIRMA-01\\2001")

        self.server.stop()
        try:
            status, report = self.status()
        finally:
            self.server.start()
        self.assertEqual(status, 3)
        self.assertFalse(report["share"]["reachable"])
        self.assertNotEqual(report["share"]["problem"], "")
        self.assertNotIn(sambaserver.PASSWORD, json.dumps(report))
        self.assertEqual([d["what"] for d in report["next_start"]["decisions"]], ["share-stop"])

    def test_doctor_makes_the_server_folders_and_the_start_goes_through(self):
        r = self.eval(*START)
        self.assertEqual(r.status, 0, r.out + r.err)
        shutil.rmtree(os.path.join(self.server.share, "FIRME", "FIRMA-01", "2001"))
        shutil.rmtree(os.path.join(self.server.share, "tester"))
        os.makedirs(os.path.join(self.server.share, "ivan"))  # a user that published nothing
        status, report = self.status()
        self.assertEqual(status, 3)  # the start makes them, tells what it found, and stops
        self.assertIsNotNone(report["next_start"]["stop_box"])
        fix = self.kardonex("doctor", "--repair", "--yes")
        self.assertIn("Popravljeno: folderi servera pod %s" % SHARE, fix.out)
        self.assertEqual(fix.status, 0, fix.out + fix.err)
        self.assertTrue(os.path.isdir(os.path.join(self.server.share, "tester")))
        self.assertEqual(self.kardonex("status").status, 0)
        listed = json.loads(self.kardonex("users", "--json").out)["users"]
        self.assertIn({"user": "ivan", "computer": "", "firm": "", "year": "", "address": "",
                       "changed": "", "where": "server"}, listed)

    def test_users_see_each_other_and_removing_a_year_in_use_asks_once_more(self):
        for user, computer, year in (("tester", "PC7", "2010"), ("ana", "PC9", "2005")):
            r = self.kardonex("--computer", computer, "eval", *START,
                              '__CREATE_SERVER_UPIS("%s\\FIRME\\FIRMA-01\\%s", "01", "P", "%s")'
                              % (SHARE, year, year), user=user)
            self.assertEqual(r.status, 0, r.out + r.err)
        with open(os.path.join(self.server.share, "ana", "kardonex-user.json")) as f:
            state = json.load(f)
        self.assertEqual((state["user"], state["computer"], state["year"], state["address"]),
                         ("ana", "PC9", "2005", SHARE + "\\FIRME\\FIRMA-01\\2005"))
        self.assertEqual(state["journal"][-1]["what"], "active-address")

        r = self.kardonex("users", "--json")
        self.assertEqual(r.status, 0, r.err)
        listed = json.loads(r.out)
        jsonschema.validate(listed, schema("users.schema.json"))
        seen = {(u["user"], u["computer"], u["year"], u["where"]) for u in listed["users"]}
        self.assertLessEqual({("tester", "PC7", "2010", "server"), ("ana", "PC9", "2005", "server"),
                              ("tester", "PC7", "2010", "local")}, seen)
        self.assertIn("ana             PC9", self.kardonex("users").out)

        code = self.kardonex("set-admin-code", answers="tajna\ntajna\n")
        self.assertEqual(code.status, 0, code.err)
        remove = ["aL := {{'2005', '(0) 0.0 MB'}}", "GUKLONI(NIL, @aL, 1)"]
        data = ["--data-folder", SHARE + "\\FIRME\\FIRMA-01\\2010"]
        for answers, removed in (("text tajna\nyes\nno\n", False), ("text tajna\nyes\nyes\n", True)):
            with self.subTest(removed=removed):
                r = self.eval(*data, *START, *remove, answers=answers)
                self.assertEqual(r.status, 0, r.out + r.err)
                asked = r.block("[C__NEDA] Godinu koriste drugi korisnici")
                self.assertIn("       ana na računaru PC9", asked)
                self.assertEqual(r.results()[-1], ".T." if removed else ".F.")
                self.assertEqual(os.path.isdir(os.path.join(
                    self.server.share, "FIRME", "FIRMA-01", "2005")), not removed)


if __name__ == "__main__":
    unittest.main()
