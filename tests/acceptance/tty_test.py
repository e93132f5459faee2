# The full-screen terminal backend as a user meets it: kardonex admin inside tmux, keys
# sent as typed, the screen read back, and the terminal left usable on every way out.
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from kxrun import BIN, KardonexCase

TMUX = shutil.which("tmux")


class Screen:
    """One program in a detached tmux session of a fixed size, on a server of its own."""

    def __init__(self, case, argv, cols=100, rows=30):
        self.case = case
        # The server's socket in a folder of the test's own, gone with it: nothing is left
        # in tmux's shared folder by a run.
        self.folder = tempfile.mkdtemp(prefix="kx-tty-")
        case.addCleanup(shutil.rmtree, self.folder, True)
        self.tmux = [TMUX, "-u", "-S", os.path.join(self.folder, "tmux"), "-f", "/dev/null"]
        env = {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}
        env["LANG"] = "C.UTF-8"
        env.pop("TMUX", None)
        # After the program the shell reports its status and the terminal's modes; an
        # interrupt is the program's (the trap is reset in the child), not the shell's.
        cmd = "trap : INT; " + shlex.join(argv) + '; echo "EXIT=$?"; stty -a; sleep 600'
        subprocess.run(self.tmux + ["new-session", "-d", "-s", "kx", "-x", str(cols), "-y",
                                    str(rows), "sh", "-c", cmd], env=env, check=True)
        case.addCleanup(subprocess.run, self.tmux + ["kill-server"], capture_output=True)

    def keys(self, *keys):
        subprocess.run(self.tmux + ["send-keys", "-t", "kx"] + list(keys), check=True)

    def resize(self, cols, rows):
        subprocess.run(self.tmux + ["resize-window", "-t", "kx", "-x", str(cols), "-y", str(rows)],
                       check=True)

    def text(self):
        return subprocess.run(self.tmux + ["capture-pane", "-p", "-t", "kx"], check=True,
                              capture_output=True, text=True).stdout

    def wait(self, *wanted, deadline=30):
        """The screen once every wanted text is on it and the drawing is over (the same
        screen twice in a row: the terminal takes a redraw in pieces); the test fails with
        the screen otherwise."""
        end = time.monotonic() + deadline
        last = None
        while True:
            shown = self.text()
            if all(w in shown for w in wanted) and shown == last:
                return shown.splitlines()
            last = shown
            if time.monotonic() > end:
                self.case.fail("not on the screen: %r\n%s" % (wanted, shown))
            time.sleep(0.1)

    def wait_gone(self, text, deadline=30):
        end = time.monotonic() + deadline
        while text in self.text():
            if time.monotonic() > end:
                self.case.fail("still on the screen: %r\n%s" % (text, self.text()))
            time.sleep(0.1)


def row_of(lines, text):
    return next(i for i, l in enumerate(lines) if text in l)


def restored(case, lines):
    """The terminal modes that the shell got back after the program."""
    modes = " ".join(lines)
    for mode in ("icanon", "echo"):
        case.assertRegex(modes, r"(?<![-\w])%s\b" % mode)


@unittest.skipUnless(TMUX, "tmux is not installed; ./kx test installs it")
class TtyTest(KardonexCase):
    def admin(self, **kw):
        argv = [BIN, "--root", self.root, "--user", "tester", "--computer", "PC7", "--ui", "tty",
                "admin"]
        return Screen(self, argv, **kw)

    def test_a_run_leaves_no_terminal_server_behind(self):
        tmux_folder = "/tmp/tmux-%d" % os.getuid()
        before = set(os.listdir(tmux_folder)) if os.path.isdir(tmux_folder) else set()
        s = self.admin()
        s.wait("LOC | Fajl server | Baza podataka")
        self.doCleanups()
        self.assertFalse(os.path.exists(s.folder))
        after = set(os.listdir(tmux_folder)) if os.path.isdir(tmux_folder) else set()
        self.assertEqual(after - before, set())

    def test_changing_the_business_year_on_the_full_screen(self):
        self.assertEqual(self.kardonex("admin", answers="close\n").status, 3)
        year = self.host("c", "KARDONEX", "FIRME", "FIRMA-01", "2005")
        os.makedirs(year)
        with open(os.path.join(year, "ROBA.DBF"), "w") as f:
            f.write("x" * 2048)

        s = self.admin()
        lines = s.wait("LOC | Fajl server | Baza podataka", "Fajl SERVER.DBF")
        top = row_of(lines, "LOC | Fajl server | Baza podataka")
        self.assertIn("┌", lines[top])  # the title sits in the window's top border
        self.assertLess(top, row_of(lines, "01 - DEMO FIRMA ZA PROBNI RAD - 2001"))
        self.assertLess(row_of(lines, "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"),
                        row_of(lines, "Vidi Aktivnu Radnu Bazu Podataka"))
        # The focus starts on the first operation; its tooltip is the status line.
        self.assertRegex(lines[row_of(lines, "Vidi Aktivnu")], r">\s+Vidi Aktivnu Radnu Bazu Podataka\s+<")
        self.assertIn("Sa kojom bazom podataka program trenutno radi", lines[-1])
        podaci = row_of(lines, "Podaci")
        self.assertEqual(podaci, row_of(lines, "Godina"))  # one row of three buttons
        self.assertLess(podaci, row_of(lines, "Kraj"))

        s.keys("BTab", "BTab", "BTab", "BTab")
        lines = s.wait("> Godina <", "FIRMA - Promena Poslovne godine")
        self.assertIn("FIRMA - Promena Poslovne godine", lines[-1])

        s.keys("Enter")
        lines = s.wait("POSLOVNE GODINE FIRME", "Baza podataka", "[Enter]")
        head = row_of(lines, "Baza podataka")
        col = lines[head].index("Godina")
        self.assertEqual(lines[head + 1][col:col + 4], "2005")
        self.assertEqual(lines[head + 2][col:col + 4], "2001")
        self.assertIn("(1) 0.0 MB", lines[head + 1])
        self.assertIn("slobodno", lines[head + 2])
        bar = row_of(lines, "Uzmi")
        for caption in ("Dodaj", "Ukloni", "Help", "Exit"):
            self.assertIn(caption, lines[bar])
        self.assertIn("[+]", lines[bar + 2])
        self.assertIn("Poslovna godina Firme", lines[row_of(lines, "[Enter]") + 1])

        s.keys("Up", "Enter")
        lines = s.wait("Aktivirana je poslovna godina 2005")
        at = row_of(lines, "Aktivirana je poslovna godina 2005")
        self.assertIn("┌─ 2005", lines[at - 1])  # a box of its own, over the window
        self.assertIn("OK", lines[at + 2])

        s.keys("Enter")
        lines = s.wait("C:\\KARDONEX\\FIRME\\FIRMA-01\\2005", "Vidi Aktivnu")
        s.wait_gone("Aktivirana je")

        s.keys("Escape")
        lines = s.wait("RESTART PROGRAMA")
        at = row_of(lines, "RESTART PROGRAMA")
        self.assertIn("RESTART", lines[at - 1])
        self.assertIn("OK", lines[at + 2])

        s.keys("Enter")
        lines = s.wait("EXIT=3", "speed")
        self.assertIn("(program ended: QUIT_QUIT)", "\n".join(lines))
        restored(self, lines)

        r = self.kardonex("admin", answers="close\n")
        self.assertIn('display "C:\\KARDONEX\\FIRME\\FIRMA-01\\2005"', r.out)

    def test_keys_typed_in_the_year_list_help_stay_there(self):
        self.assertEqual(self.kardonex("admin", answers="close\n").status, 3)
        os.makedirs(self.host("c", "KARDONEX", "FIRME", "FIRMA-01", "2005"))
        table = self.host("c", "KARDONEX", "tester", "SERVER.DBF")
        with open(table, "rb") as f:
            before = f.read()

        s = self.admin()
        s.wait("LOC | Fajl server | Baza podataka")
        s.keys("BTab", "BTab", "BTab", "BTab")
        s.wait("> Godina <")
        s.keys("Enter")
        s.wait("POSLOVNE GODINE FIRME", "[Enter]")
        # F1 and two Enters at once: the first closes the help, the second is dropped.
        s.keys("F1", "Enter", "Enter")
        time.sleep(1.5)
        lines = s.wait("POSLOVNE GODINE FIRME", "[Enter]")
        self.assertNotIn("Aktivirana je", "\n".join(lines))
        self.assertNotIn("LISTA POSLOVNIH GODINA FIRME", "\n".join(lines))
        with open(table, "rb") as f:
            self.assertEqual(f.read(), before)
        s.keys("Escape")
        s.wait("Vidi Aktivnu")

    def test_a_small_terminal_says_so_and_a_resize_redraws(self):
        s = self.admin(cols=36, rows=12)
        s.wait("Prozor terminala je premali:", "potrebno je najmanje 42x22")
        # Keys typed to a screen that shows nothing of the window do nothing.
        s.keys("Escape")
        s.resize(100, 30)
        s.wait("LOC | Fajl server | Baza podataka", "Kraj")
        s.wait_gone("premali")
        s.keys("F1")
        # The viewer whole, down to the line that says where in the text it is.
        lines = s.wait("Operacija: [ Vidi Aktivnu Radnu Bazu Podataka ]", " 1-")
        shown = [l for l in lines if re.search(r"\d+-\d+/\d+", l)]
        self.assertTrue(shown, "\n".join(lines))  # a long text shows where it is
        first = re.search(r"(\d+)-\d+/(\d+)", shown[0])
        self.assertEqual(first.group(1), "1")
        s.keys("PgDn")
        s.wait_gone(" 1-")
        s.keys("Escape")
        s.wait_gone("Operacija: [")
        s.wait("Vidi Aktivnu Radnu Bazu Podataka")

    def test_texts_fit_the_cells_they_are_given(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        with open(self.host("c", "KARDONEX", "FIRME", "FIRMA-01", "2001", "ROBA.DBF"), "w") as f:
            f.write("x")
        s = self.admin()
        s.wait("LOC | Fajl server | Baza podataka", "Kraj")
        # The file-server menu: its 41-letter caption on a 40-cell button, every letter.
        s.keys("BTab", "BTab", "BTab")
        s.wait("> Fajl SERVER.DBF  <")
        s.keys("Enter")
        s.wait("Konektuj se na Nulti Data folder Klijenta", "Fajl Server | SERVER.DBF")
        s.keys("Escape")
        s.wait_gone("Konektuj se na Nulti")
        # The directory browser: folders and files marked apart.
        s.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab")
        s.wait(">  Usvoji Pasivnu Radnu Bazu Podataka  <")
        s.keys("Enter")
        lines = s.wait("Poslovne godine firme", "2001")
        s.keys("Enter", "Down", "Down", "Enter")  # into 2001
        lines = s.wait("ROBA.DBF")
        self.assertIn("·", lines[row_of(lines, "ROBA.DBF")])
        self.assertIn("▸", lines[row_of(lines, " .. ")])
        s.keys("Escape")
        s.wait_gone("ROBA.DBF")
        s.wait(">  Usvoji Pasivnu Radnu Bazu Podataka  <")

    def test_an_interrupt_gives_the_terminal_back(self):
        s = self.admin()
        s.wait("LOC | Fajl server | Baza podataka")
        s.keys("C-c")
        lines = s.wait("EXIT=130", "speed")
        restored(self, lines)


if __name__ == "__main__":
    unittest.main()
