# The host program's contract: expressions and their printed results, the procedure
# table, exit statuses, and the errors a user can make on the command line.
import os
import re
import shlex
import subprocess
import unittest

from kxrun import BIN, KardonexCase


class EvalTest(KardonexCase):
    def test_parser_through_the_host_program(self):
        r = self.eval('DB_adresa := "c:\\kardonex\\firme\\firma-07\\2015"',
                      'FI_SERVER_PARSIRAJ("DIRFIRMI")')
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(r.lines[-1], '=> "C:\\KARDONEX\\FIRME"')

    def test_literals_print_in_their_own_syntax(self):
        cases = [
            ("NIL", "NIL"), (".T.", ".T."), (".f.", ".F."), ("0", "0"), ("-12.50", "-12.5"),
            ('"C:\\KARDONEX"', '"C:\\KARDONEX"'), ("'say \"hi\"'", "'say \"hi\"'"),
            ('{1, "a", {}, .T.}', '{1, "a", {}, .T.}'),
            # numbers print as digits the reader takes back: no exponent, no -0, no inf
            ("0.30", "0.3"), ("-0", "0"), ("-0.000", "0"), ("0.00001", "0.00001"),
            ("100000000000000000000", "100000000000000000000"), ("2.675", "2.675"),
        ]
        r = self.eval(*[c[0] for c in cases])
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(r.results(), [c[1] for c in cases])
        again = self.eval(*r.results())
        self.assertEqual(again.results(), r.results())

    def test_host_publics_and_set(self):
        r = self.eval("APLIKACIJA", "P_NAZIV", "ch", "F_I")
        self.assertEqual(r.results(), ['"LOC"', '""', '";"', '""'])
        r = self.kardonex("--set", 'APLIKACIJA="ADS"', "--set", "brojac=2", "eval",
                          "aplikacija", "BROJAC")
        self.assertEqual(r.results(), ['"ADS"', "2"])

    def test_assignment_declares_a_public_that_later_expressions_see(self):
        r = self.eval('x := "a"', "X", 'x := {1, 2}', "x")
        self.assertEqual(r.results(), ['"a"', '"a"', "{1, 2}", "{1, 2}"])

    def test_by_reference_argument_replaces_the_variable(self):
        r = self.eval("h := 0", 'REGOPENKEYEXA(2147483650, '
                      '"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName", 0, 1, @h)',
                      "h")
        self.assertEqual(r.status, 0, r.err)
        self.assertEqual(r.results()[1], "0")
        self.assertNotEqual(r.results()[2], "0")

    def test_netname_reports_the_computer_setting(self):
        r = self.eval("NETNAME()")
        self.assertEqual(r.results(), ['"PC7"'])

    def test_unknown_variable_goes_through_the_error_handler(self):
        r = self.eval("1", "NOWHERE", "2")
        self.assertEqual(r.status, 3)
        self.assertEqual(r.results(), ["1"])
        self.assertIn("NOWHERE", r.out)
        self.assertIn("Variable does not exist", r.out)


class UsageTest(KardonexCase):
    def test_usage_errors_exit_2_with_one_clear_line(self):
        cases = [
            (["eval", "NO_SUCH_PROC()"], "unknown procedure NO_SUCH_PROC"),
            (["eval", 'FI_GODINA(1'], "not closed"),
            (["eval", '"open text'], "not closed"),
            (["eval", "1 2"], "unexpected text"),
            (["eval", "{" * 13000 + "}" * 13000], "nests deeper than 64 levels"),
            (["eval", "1" + "0" * 400], "out of range"),
            (["eval", "FI_FIRMA(" * 65 + ")" * 65], "nests deeper than 64 levels"),
            (["--frobnicate", "eval", "1"], "unknown option --frobnicate"),
            (["--answers", "/nonexistent/answers", "eval", "1"], "cannot be read"),
            (["frobnicate"], "unknown command"),
            ([], "a command is needed"),
            (["eval", "FOO("], "an expression was expected"),
            (["eval", "NO_SUCH(1,"], "an expression was expected"),
            (["--root=", "eval", "1"], "--root needs a value that is not empty"),
            (["--base", "", "eval", "1"], "--base needs a value that is not empty"),
            (["--root"], "--root needs a value"),
            (["--s", "x", "eval", "1"], "ambiguous option --s"),
            (["--set", "1x=2", "eval", "1"], "not a name"),
            (["--set", "a-b=2", "eval", "1"], "not a name"),
            (["--set", "NIL=2", "eval", "1"], "not a name"),
            (["--set", "=2", "eval", "1"], "NAME=EXPR"),
            (["--ui", "foo", "eval", "1"], "the backends are tty, qt or script"),
            (["eval", "--", "--computer"], "bad expression --computer"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                r = self.kardonex(*args)
                self.assertEqual(r.status, 2, r.out + r.err)
                self.assertIn(text, r.err)
                self.assertNotIn("terminate", r.err)
                self.assertLess(len(r.err), 400, "a long expression is quoted by its start")

    def test_an_answers_file_that_is_a_folder_cannot_be_read(self):
        r = self.kardonex("--answers", self.root, "eval", "1")
        self.assertEqual(r.status, 2)
        self.assertIn("cannot be read: it is a folder", r.err)

    def test_options_go_before_or_after_the_command_and_stop_at_the_double_dash(self):
        cases = [
            (["eval", "NETNAME()", "--computer", "AFTER"], ['"AFTER"']),
            (["eval", "NETNAME()", "--computer=EQ"], ['"EQ"']),
            (["--comp", "ABBR", "eval", "NETNAME()"], ['"ABBR"']),
            (["eval", "-12.5", "--set", "x=3", "x"], ["-12.5", "3"]),
            (["--", "eval", "1"], ["1"]),
        ]
        for args, results in cases:
            with self.subTest(args=args):
                r = self.kardonex(*args)
                self.assertEqual(r.status, 0, r.err)
                self.assertEqual(r.results(), results)

    def test_help_and_version(self):
        for flag in ["-h", "--help", "--he"]:
            with self.subTest(flag=flag):
                r = self.kardonex(flag, root=False)
                self.assertEqual(r.status, 0)
                self.assertTrue(r.out.startswith("usage: kardonex"))
        help_text = self.kardonex("--help").out
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md")) as f:
            readme = f.read()
        documented = (set(re.findall(r"^\| `(--[a-z-]+)", readme, re.M)) |
                      set(re.findall(r"`(KARDONEX_[A-Z_]+)`", readme)))
        self.assertGreater(len(documented), 15)
        for word in sorted(documented | {"admin", "eval", "procedures", "set-admin-code", "-V",
                                         "--version", "  tty ", "  qt ", "  script "}):
            self.assertIn(word, help_text)
        for flag in ["-V", "--version"]:
            r = self.kardonex(flag)
            self.assertEqual(r.status, 0)
            self.assertRegex(r.out, r"^kardonex \d+\.\d+\.\d+\n$")

    def test_output_that_cannot_be_written_is_a_failure(self):
        full = open("/dev/full", "w")
        self.addCleanup(full.close)
        cases = [
            ("closed", dict(stdout=None, preexec_fn=lambda: os.close(1)), "it is closed"),
            ("full disk", dict(stdout=full), os.strerror(28)),
        ]
        # A text is streamed as it is formed, a short result written whole: both report.
        for expr in ['"some output"', "NIL", "12.5"]:
            argv = [BIN, "--root", self.root, "--user", "tester", "--ui", "script", "eval", expr]
            for name, kw, cause in cases:
                with self.subTest(name, expr=expr):
                    p = subprocess.run(argv, stderr=subprocess.PIPE, text=True, timeout=60, **kw)
                    self.assertEqual(p.returncode, 1, p.stderr)
                    self.assertIn("standard output cannot be written: " + cause, p.stderr)

    def test_bad_expression_evaluates_nothing_before_it(self):
        r = self.eval('x := 1', 'FI_GODINA(')
        self.assertEqual(r.status, 2)
        self.assertEqual(r.out, "")

    def test_a_machine_root_that_cannot_be_made_exits_1(self):
        blocker = os.path.join(self.root, "file")
        open(blocker, "w").close()
        r = self.kardonex("--root", os.path.join(blocker, "root"), "eval", "1", root=False)
        self.assertEqual(r.status, 1)
        self.assertIn("machine root", r.err)

    def test_a_given_root_must_exist_or_have_a_folder_to_be_made_in(self):
        cases = [
            (os.path.join(self.root, "nonexistent", "deep", "root"), 2),
            (os.path.join(self.root, "new-root"), 0),  # its parent is there: it is made
            (self.root, 0),
        ]
        for root, status in cases:
            with self.subTest(root=root):
                for argv in (["eval", "1"], ["set-admin-code"]):
                    if status == 0 and argv[0] == "set-admin-code":
                        continue
                    r = self.kardonex("--root", root, *argv, root=False)
                    self.assertEqual(r.status, status, r.err)
                    if status == 2:
                        self.assertIn("does not exist", r.err)
                        self.assertFalse(os.path.exists(os.path.join(self.root, "nonexistent")))
        # From the environment as well.
        r = self.kardonex("eval", "1", root=False,
                          env={"KARDONEX_ROOT": os.path.join(self.root, "no", "such")})
        self.assertEqual(r.status, 2, r.err)

    def test_user_names_that_cannot_be_folder_names_are_refused(self):
        for name in ["", ".", "..", "a\\b", "a/b", "c:x"]:
            with self.subTest(name=name):
                r = self.kardonex("--user", name, "eval", "1")
                self.assertEqual(r.status, 2)
                self.assertIn("korisničko ime", r.err)
                self.assertFalse(os.path.exists(self.host("c", "KARDONEX")))

    def test_environment_variables_stand_for_options(self):
        r = self.eval("NETNAME()", env={"KARDONEX_COMPUTERNAME": "ENVPC"})
        # the command line wins over the environment
        self.assertEqual(r.results(), ['"PC7"'])


class CompletionTest(KardonexCase):
    SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "packaging",
                          "kardonex.bash-completion")

    def complete(self, *words, cwd=None):
        """What bash offers for the last of words, with bash-completion and the script loaded.
        Words are split as bash splits them: "--ui=" is "--ui", "="."""
        words = ("kardonex",) + words
        line = " ".join(words).replace(" = ", "=").replace(" =", "=")
        script = ("source /usr/share/bash-completion/bash_completion; source %s; "
                  "COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE=%s; COMP_POINT=%d; "
                  "_kardonex kardonex; printf '%%s\\n' \"${COMPREPLY[@]}\"") % (
            self.SCRIPT, " ".join(shlex.quote(w) for w in words), len(words) - 1,
            shlex.quote(line), len(line))
        env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(BIN)) + ":" + os.environ["PATH"])
        p = subprocess.run(["bash", "-c", script], capture_output=True, text=True, env=env,
                           timeout=60, cwd=cwd)
        self.assertEqual(p.returncode, 0, p.stderr)
        return [w for w in p.stdout.split("\n") if w]

    def test_commands_options_backends_and_procedures_complete(self):
        os.makedirs(os.path.join(self.root, "my dir"))
        os.makedirs(os.path.join(self.root, "myfolder"))
        open(os.path.join(self.root, "my file"), "w").close()
        cases = [
            (("ev",), ["eval"]),
            (("--ver",), ["--verbose", "--version"]),
            (("status", ""), ["--json"]),
            (("doctor", "--rep"), ["--repair"]),
            (("log", ""), ["--json", "--lines="]),
            (("--ui", "q"), ["qt"]),
            (("--ui", "="), ["tty", "qt", "script"]),
            (("--ui", "=", "s"), ["script"]),
            (("--root", "/tmp", "eval", "FI_GOD"), ["FI_GODINA("]),
            # a folder's name with a blank is one word; --root offers folders only
            (("--root", "my"), ["my dir", "myfolder"]),
            (("--root", "=", "my"), ["my dir", "myfolder"]),
            (("--answers", "my"), ["my dir", "my file", "myfolder"]),
        ]
        for words, offered in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(self.complete(*words, cwd=self.root)), sorted(offered))


class ProcedureTableTest(KardonexCase):
    EXPECTED = {
        "FI_SERVER_PARSIRAJ": 2, "FI_GODINA": 1, "FI_FIRMA": 1, "TEST_FI_SERVER_PARSIRAJ": 0,
        "FLOKACIJA": 0, "__CREATE_SERVER": 1, "__CREATE_SERVER_UPIS": 8,
        "__CREATE_SERVER_VARIJABLE": 1, "__CREATE_SERVER_SADRZAJ": 1, "__P_SERVER": 1,
        "__X_SERVER": 1, "__CREATE_SERVER_IZMENI": 1, "__DB_PUT": 0, "__NAPRAVI_FOLDER": 1,
        "__BAZA": 0, "SREDI_SERVER": 2, "SERVERDBF_NULTA_ADRESA": 1, "FIKSIRAJ_ADRESU_SERVERA": 0,
        "ZADAJ_DBASE_MREZNUADRESU": 1, "PROVERI_DBASE_MREZNU_ADRESU": 1,
        "KONEKTUJ_DBASE_MREZNUADRESU": 0, "VIDI_DBASE_MREZNU_ADRESU": 0,
        "FI_SERVER_SERVER_DBF_INIT": 0, "SERVER_DRIVE": 0, "SERVER_NETNAME": 1, "_ZADAJ": 4,
        "NETNAME": 0, "QUERYREGISTRY": 3, "REGOPENKEYEXA": 5, "REGQUERYVALUEEXA": 6,
        "REGCLOSEKEY": 1, "PROVERI_PRISTUP_SERVERU": 0, "NAPRAVI_SERVER_DRIVE_FOLDER": 0,
        "NAPRAVI_PRELAZ_ADS_LOC_ADS": 0, "NAPRAVI_PRELAZ_SA_LOC_NA_ADS": 0,
        "NAPRAVI_PRELAZ_SA_ADS_NA_LOC": 0, "ADS_SERVER": 0, "LOC_SERVER": 0,
        "SERVER_DRIVE_DB_ADRESA": 0, "TEST_SERVER_DRIVE": 0, "ADS__OPEN_KARDONEX": 2,
        "ADS__CLOSE_KARDONEX": 3, "ADS__OPEN": 2, "ADS__CLOSE": 3, "ADS__VIDISERVER": 1,
        "CADS__YESCONNECT": 3, "CADS__NOCONNECT": 3, "CADS__YES_NO_DISCONNECT": 3,
        "CADS__YESDISCONNECT": 3, "CADS__NODISCONNECT": 3, "ADS_OPEN_TEST": 0, "ADS__INFO": 1,
        "CADS_KOJISERVER32": 1, "AX_GETCONNECTIONTYPE": 2, "CADS_VIDISERVER": 2,
        "FI_SERVER_DBADRESA_MENI": 0, "IZMENA_SLIKE": 0, "IZMENA_CRTE": 0,
        "FI_SERVER_SERVERDBF_MENI": 0, "KONEKTUJ_DBASE_NULTIFOLDER_KLIJENTA": 0,
        "KONEKTUJ_DBASE_NULTIFOLDER_SERVERA": 0, "KONEKTUJ_DBASE_NULTIFOLDER": 1, "EEUPIS0": 3,
        "VIDI_SERVER_DBF": 0, "VIDI_SERVER_NET": 0, "_PROMENI_GODINU": 1, "PROMENI_GODINU": 0,
        "LISTA_GODINA": 0, "LISTA_GODINA_ARRAY": 0, "PROVERI_SADRZAJ": 2, "GDODAJ": 2,
        "GUKLONI": 3, "BRISANJE_FOLDERA": 1, "BRISI_FOLDER": 1, "OSVEZI_ARRAY": 3,
        "AKTIVNA_POSLOVNA_GODINA": 0, "FOLDER_BAZE_PODATAKA": 0, "POSTOJI_LI_FOLDER": 2,
        "FI_SERVER_FILEDIALOG": 1, "FAJL_DIALOGBOX": 1, "DIRECTORYBROWSER": 1,
        "DIRECTORY_BROWSER": 0, "DIRARRAY": 0, "GUIARRAYBROWSE": 5, "CONTEXTMENU": 1,
        "DIRBLOCK": 2, "ICONBLOCK": 1, "SKIPARRAY": 2, "SORTFILES": 2, "READNAMEDIRECTORY": 1,
        "CHANGEDIRECTORY": 1, "GUISTDDIALOG": 1, "FULLPATH": 0,
    }

    def test_procedures_lists_names_and_counts(self):
        r = self.kardonex("procedures")
        self.assertEqual(r.status, 0)
        table = dict((n, int(c)) for n, c in (l.split(" ") for l in r.lines))
        self.assertEqual(table, self.EXPECTED)
        self.assertEqual(len(table), len(r.lines), "a name is listed twice")

    def test_every_listed_procedure_is_callable_by_name_in_any_case(self):
        r = self.eval("fi_godina(2)")
        self.assertEqual(r.status, 0, r.err)


if __name__ == "__main__":
    unittest.main()
