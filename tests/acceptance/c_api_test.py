# The shared library's C entry points, called from another language as a host would:
# options first, then expressions and typed calls, with the program end reported as a status.
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

LIB = os.environ.get("KARDONEX_LIB") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "libkardonexs.so")

KEY = "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"
NIL, TEXT, NUMBER, LOGICAL, ARRAY = 0, 1, 2, 3, 5


def load(path):
    lib = ctypes.CDLL(os.path.abspath(path))
    V = ctypes.c_void_p
    sigs = {
        "kx_eval": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]),
        "kx_last_size": (ctypes.c_size_t, []),
        "kx_set_option": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p]),
        "kx_nil": (V, []), "kx_text": (V, [ctypes.c_char_p]), "kx_number": (V, [ctypes.c_double]),
        "kx_logical": (V, [ctypes.c_int]),
        "kx_array": (V, [ctypes.c_size_t, ctypes.POINTER(V)]),
        "kx_call": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(V),
                                   ctypes.POINTER(V)]),
        "kx_kind": (ctypes.c_int, [V]), "kx_as_text": (ctypes.c_char_p, [V]),
        "kx_as_number": (ctypes.c_double, [V]), "kx_as_logical": (ctypes.c_int, [V]),
        "kx_array_size": (ctypes.c_size_t, [V]), "kx_array_item": (V, [V, ctypes.c_size_t]),
        "kx_free": (None, [V]),
        "kx_version": (ctypes.c_char_p, []),
        "kx_as_date": (ctypes.c_int, [V, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int)]),
        "kx_get_public": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(V)]),
    }
    for name, (res, args) in sigs.items():
        f = getattr(lib, name)
        f.restype, f.argtypes = res, args
    return lib


class CApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="kx-capi-")
        cls.lib = load(LIB)
        for name, value in [("root", cls.root), ("user", "tester"), ("computer", "PC7")]:
            assert cls.lib.kx_set_option(name.encode(), value.encode()) == 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def eval(self, expr, size=4096):
        buf = ctypes.create_string_buffer(size) if size else None
        status = self.lib.kx_eval(expr.encode(), buf, size)
        return status, (buf.value.decode() if buf else None)

    def call(self, name, *args):
        """kx_call with values made from Python ones; gives (status, result, the arguments after)."""
        lib = self.lib
        vals = [self.make(a) for a in args]
        argv = (ctypes.c_void_p * max(1, len(vals)))(*vals)
        out = ctypes.c_void_p()
        status = lib.kx_call(name.encode(), len(vals), argv, ctypes.byref(out))
        result = self.read(out.value)
        after = [self.read(argv[i]) for i in range(len(vals))]
        lib.kx_free(out)
        for v in vals:
            lib.kx_free(v)
        return status, result, after

    def make(self, x):
        lib = self.lib
        if x is None:
            return lib.kx_nil()
        if isinstance(x, bool):
            return lib.kx_logical(int(x))
        if isinstance(x, (int, float)):
            return lib.kx_number(float(x))
        if isinstance(x, str):
            return lib.kx_text(x.encode())
        items = [self.make(i) for i in x]
        arr = lib.kx_array(len(items), (ctypes.c_void_p * max(1, len(items)))(*items))
        for i in items:
            lib.kx_free(i)
        return arr

    def read(self, v):
        lib = self.lib
        kind = lib.kx_kind(v)
        if kind == TEXT:
            return lib.kx_as_text(v).decode()
        if kind == NUMBER:
            return lib.kx_as_number(v)
        if kind == LOGICAL:
            return bool(lib.kx_as_logical(v))
        if kind == ARRAY:
            return [self.read(lib.kx_array_item(v, i)) for i in range(lib.kx_array_size(v))]
        return None if kind == NIL else ("kind", kind)

    def test_calls_procedures_and_keeps_variables_between_calls(self):
        self.assertEqual(self.eval('DB_adresa := "c:\\kardonex\\firme\\firma-22\\2011"')[0], 0)
        self.assertEqual(self.eval('FI_FIRMA()'), (0, '"22"'))
        self.assertEqual(self.eval('NETNAME()'), (0, '"PC7"'))

    def test_errors_come_back_as_statuses(self):
        self.assertEqual(self.eval("NO_SUCH()")[0], 2)
        self.assertEqual(self.eval("NOWHERE_VARIABLE")[0], 3)
        self.assertEqual(self.lib.kx_set_option(b"colour", b"blue"), 2)
        self.assertEqual(self.lib.kx_set_option(b"answers", self.root.encode()), 2)
        # options the host program takes only itself are not the library's
        for name in [b"set", b"help", b"snapshot"]:
            self.assertEqual(self.lib.kx_set_option(name, b"x"), 2, name)

    def test_user_names_that_cannot_be_folder_names_are_refused_when_set(self):
        for name in ["..", ".", "a/b", "a\\b", "", "x:y"]:
            with self.subTest(name=name):
                self.assertEqual(self.lib.kx_set_option(b"user", name.encode()), 2)
        # the name set before stays, and the next call runs with it
        self.assertEqual(self.eval("1"), (0, "1"))

    def test_a_result_that_does_not_fit_is_cut_at_a_character_and_says_so(self):
        # '"čaj"' is 7 bytes: " c-caron(2) a j " and needs 8 with its terminator.
        cases = [
            ('"abcdefghij"', 5, 4, '"abc'),
            ('"abc"', 6, 0, '"abc"'),      # exactly fits
            ('"abc"', 5, 4, '"abc'),       # one byte short: the terminator needs it
            ('"čaj"', 8, 0, '"čaj"'),
            ('"čaj"', 3, 4, '"'),          # never half of "č"
            ('"čaj"', 4, 4, '"č'),
            ('"čaj"', 1, 4, ''),
            ('"čaj"', 0, 4, None),         # no buffer at all: only the size needed
        ]
        for expr, size, status, text in cases:
            with self.subTest(expr=expr, size=size):
                self.assertEqual(self.eval(expr, size), (status, text))
                self.assertEqual(self.lib.kx_last_size(), len(expr.encode()) + 1)

    def test_typed_calls_pass_any_text_and_every_kind(self):
        # POSTOJI_LI_FOLDER gives 0 for a folder that is there, 1 for one that is not.
        # A folder name no literal can hold: both quote characters (the reader has no escapes)
        name = "it's \"ours\""
        os.makedirs(os.path.join(self.root, "drives", "c", name), exist_ok=True)
        self.assertEqual(self.call("POSTOJI_LI_FOLDER", "C:\\" + name, False)[:2], (0, 0.0))
        self.assertEqual(self.call("postoji_li_folder", "C:\\it's", False)[:2], (0, 1.0))
        # arrays, numbers, logicals and NIL go in and come back whole
        status, _, after = self.call("FI_GODINA", [1, [True, "a"], None])
        self.assertEqual(status, 0)
        self.assertEqual(after, [[1.0, [True, "a"], None]])
        self.assertEqual(self.call("no_such_procedure")[:2],
                         (2, "unknown procedure NO_SUCH_PROCEDURE"))

    def test_a_by_reference_argument_comes_back_changed(self):
        status, result, after = self.call("REGOPENKEYEXA", 2147483650, KEY, 0, 1, 0)
        self.assertEqual((status, result), (0, 0.0))
        self.assertNotEqual(after[4], 0.0)

    def test_readers_never_fail_on_another_kind(self):
        lib = self.lib
        n = lib.kx_number(7.5)
        self.assertEqual((lib.kx_as_text(n), lib.kx_as_logical(n), lib.kx_array_size(n)),
                         (b"", 0, 0))
        self.assertIsNone(lib.kx_array_item(n, 0))
        self.assertEqual((lib.kx_kind(None), lib.kx_as_number(None)), (NIL, 0.0))
        lib.kx_free(n)
        lib.kx_free(None)

    def date_of(self, v):
        y, m, d = ctypes.c_int(-1), ctypes.c_int(-1), ctypes.c_int(-1)
        ok = self.lib.kx_as_date(v, ctypes.byref(y), ctypes.byref(m), ctypes.byref(d))
        return ok, (y.value, m.value, d.value)

    def entry_date(self, listing):
        """The date of the first entry of a DIRARRAY() state: {{{name, size, date, ...}}, ...}."""
        entry = self.lib.kx_array_item(self.lib.kx_array_item(listing, 0), 0)
        return self.date_of(self.lib.kx_array_item(entry, 2))

    def test_the_version_a_date_and_a_public_read_by_type(self):
        self.assertRegex(self.lib.kx_version().decode(), r"^\d+\.\d+\.\d+$")
        # A date out of a typed call: the listing's entry date.
        out = ctypes.c_void_p()
        self.assertEqual(self.lib.kx_call(b"DIRARRAY", 0, None, ctypes.byref(out)), 0)
        ok, (y, m, d) = self.entry_date(out)
        self.assertEqual(ok, 1)
        self.assertGreaterEqual(y, 2024)
        self.assertTrue(1 <= m <= 12 and 1 <= d <= 31)
        self.lib.kx_free(out)
        for other in [None, self.lib.kx_text(b"2015-03-04")]:
            self.assertEqual(self.date_of(other), (0, (0, 0, 0)))
            self.lib.kx_free(other)
        # A public read as the value it holds, not as its literal.
        self.assertEqual(self.eval("Kx_Lista := DIRARRAY()")[0], 0)
        self.assertEqual(self.eval('P_NAZIV := \'a "quoted" name\'')[0], 0)
        cases = [("kx_lista", 0), ("P_NAZIV", 0), ("NO_SUCH_PUBLIC", 2)]
        for name, status in cases:
            with self.subTest(name=name):
                out = ctypes.c_void_p()
                self.assertEqual(self.lib.kx_get_public(name.encode(), ctypes.byref(out)), status)
                if name == "kx_lista":
                    self.assertEqual(self.entry_date(out)[0], 1)
                elif name == "P_NAZIV":
                    self.assertEqual(self.lib.kx_as_text(out), b'a "quoted" name')
                else:
                    self.assertIn(name, self.lib.kx_as_text(out).decode())
                self.lib.kx_free(out)

    def test_status_json_is_the_text_of_kardonex_status(self):
        from kxrun import BIN
        root = tempfile.mkdtemp(prefix="kx-capi-status-")
        self.addCleanup(shutil.rmtree, root, True)
        env = {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}
        who = ["--root", root, "--user", "tester", "--computer", "PC7"]
        subprocess.run([BIN] + who + ["--ui", "script", "eval", "__DB_PUT()"], env=env,
                       capture_output=True, timeout=60, check=True)
        script = r"""
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.kx_status_json.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_int)]
for name, value in [("root", sys.argv[2]), ("user", "tester"), ("computer", "PC7")]:
    assert lib.kx_set_option(name.encode(), value.encode()) == 0
exit = ctypes.c_int(-1)
print(lib.kx_status_json(ctypes.create_string_buffer(8), 8, ctypes.byref(exit)),
      lib.kx_last_size() > 1000)
buf = ctypes.create_string_buffer(1 << 20)
print(lib.kx_status_json(buf, 1 << 20, ctypes.byref(exit)), exit.value)
sys.stdout.write(buf.value.decode())
"""
        r = subprocess.run([sys.executable, "-c", script, os.path.abspath(LIB), root],
                           capture_output=True, text=True, timeout=60, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        first, second, body = r.stdout.split("\n", 2)
        self.assertEqual((first, second), ("4 True", "0 0"))
        cli = subprocess.run([BIN] + who + ["status", "--json"], capture_output=True, text=True,
                             timeout=60, env=env)
        self.assertEqual(cli.returncode, 0, cli.stdout + cli.stderr)
        self.assertEqual(json.loads(body), json.loads(cli.stdout))

    def test_a_host_chooses_the_backend(self):
        script = r"""
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.kx_set_option.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.kx_eval.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
for name, value in [("root", sys.argv[2]), ("user", "tester"), ("computer", "PC9")]:
    assert lib.kx_set_option(name.encode(), value.encode()) == 0
print("UNKNOWN", lib.kx_set_option(b"ui", b"frobnicate"))
assert lib.kx_set_option(b"ui", sys.argv[3].encode()) == 0
buf = ctypes.create_string_buffer(4096)
print("EVAL", lib.kx_eval(b'NETNAME()', buf, 4096), buf.value.decode())
"""
        root = tempfile.mkdtemp(prefix="kx-capi-ui-")
        self.addCleanup(shutil.rmtree, root, True)
        cases = [
            ("script", 'EVAL 0 "PC9"', None),
            # no terminal to draw on (a session of its own): the first call says so
            ("tty", "EVAL 1 the tty backend cannot be used here", None),
        ]
        for ui, line, transcript in cases:
            with self.subTest(ui=ui):
                p = subprocess.run([sys.executable, "-c", script, os.path.abspath(LIB), root, ui],
                                   capture_output=True, text=True, timeout=120,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
                self.assertEqual(p.returncode, 0, p.stderr[-2000:])
                self.assertIn("UNKNOWN 2", p.stdout)
                self.assertIn(line, p.stdout)
                if transcript:
                    self.assertIn(transcript, p.stdout)

    def test_a_program_end_in_a_typed_call_is_status_3_and_the_host_goes_on(self):
        # The main window, with no answers, closes and ends the program with the restart.
        script = r"""
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
V = ctypes.c_void_p
lib.kx_set_option.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.kx_call.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(V), ctypes.POINTER(V)]
lib.kx_as_text.restype, lib.kx_as_text.argtypes = ctypes.c_char_p, [V]
lib.kx_free.argtypes = [V]
for name, value in [("root", sys.argv[2]), ("user", "tester"), ("answers", "/dev/null")]:
    assert lib.kx_set_option(name.encode(), value.encode()) == 0
for proc in [b"__DB_PUT", b"FI_SERVER_DBADRESA_MENI", b"FI_GODINA"]:
    out = V()
    status = lib.kx_call(proc, 0, None, ctypes.byref(out))
    print("CALL", proc.decode(), status, lib.kx_as_text(out).decode())
    lib.kx_free(out)
"""
        root = tempfile.mkdtemp(prefix="kx-capi-end-")
        self.addCleanup(shutil.rmtree, root, True)
        p = subprocess.run([sys.executable, "-c", script, os.path.abspath(LIB), root],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        calls = [l.split(" ", 3)[1:] for l in p.stdout.splitlines() if l.startswith("CALL ")]
        self.assertEqual(calls, [["__DB_PUT", "0", ""], ["FI_SERVER_DBADRESA_MENI", "3", "QUIT_QUIT"],
                                 ["FI_GODINA", "0", "2001"]])
        self.assertIn("RESTART PROGRAMA", p.stdout)

    def test_calls_from_several_threads_are_serialised(self):
        # Four host threads, let go at once, each set the address and call procedures
        # that read it. In a process of its own, so a crash is a failed test, not a lost run.
        script = r"""
import ctypes, sys, threading
lib = ctypes.CDLL(sys.argv[1])
lib.kx_eval.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
lib.kx_set_option.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
for name, value in [("root", sys.argv[2]), ("user", "tester"), ("answers", "/dev/null")]:
    assert lib.kx_set_option(name.encode(), value.encode()) == 0
go = threading.Barrier(4)
wrong = []
def work(k):
    buf = ctypes.create_string_buffer(4096)
    go.wait()
    for i in range(2000):
        a = lib.kx_eval(('DB_adresa := "C:\\KARDONEX\\FIRME\\FIRMA-0%d\\200%d"' % (k + 1, k)).encode(), buf, 4096)
        b = lib.kx_eval(b'{FI_FIRMA(), POSTOJI_LI_FOLDER("C:\\KARDONEX"), TEST_FI_SERVER_PARSIRAJ()}', buf, 4096)
        if (a, b) != (0, 0):
            wrong.append((a, b, buf.value[:60]))
threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
[t.start() for t in threads]
[t.join() for t in threads]
print("wrong", wrong[:3])
"""
        root = tempfile.mkdtemp(prefix="kx-capi-threads-")
        self.addCleanup(shutil.rmtree, root, True)
        p = subprocess.run([sys.executable, "-c", script, os.path.abspath(LIB), root],
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        self.assertIn("wrong []", p.stdout)

if __name__ == "__main__":
    unittest.main()
