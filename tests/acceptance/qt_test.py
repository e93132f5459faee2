# The desktop backend under a virtual X display: the main window, the change of the
# business year played as clicks and keys, and one readable snapshot per window.
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from kxrun import BIN, KardonexCase

MODULE = os.path.join(os.path.dirname(os.path.abspath(BIN)), "kardonex_qt.so")
XVFB = shutil.which("xvfb-run")


def png_size(path):
    """The width and height of a PNG file, or None when it is not one."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


@unittest.skipUnless(XVFB and os.path.exists(MODULE), "needs xvfb-run and the qt backend")
class QtBackendTest(KardonexCase):
    def desktop(self, answers, snapshots):
        play = os.path.join(self.root, "play.txt")
        with open(play, "w") as f:
            f.write(answers)
        e = {k: v for k, v in os.environ.items() if not k.startswith(("KARDONEX_", "QT_"))}
        e["KARDONEX_QT_ANSWERS"] = play
        e.pop("DISPLAY", None)
        argv = [XVFB, "-a", BIN, "--root", self.root, "--user", "tester", "--computer", "PC7",
                "--ui", "qt", "--snapshot", snapshots, "admin"]
        return subprocess.run(argv, capture_output=True, text=True, env=e, timeout=120)

    def test_change_of_year_gives_one_snapshot_per_window(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        os.makedirs(self.host("c", "KARDONEX", "FIRME", "FIRMA-01", "2005"))
        snaps = tempfile.mkdtemp(prefix="kx-snap-")
        self.addCleanup(shutil.rmtree, snaps, True)
        # Godina, then in the year list up from 2001 to 2005, take it, and leave.
        proc = self.desktop("press Godina\nkey Up\npress Uzmi Godinu\npress Kraj\n", snaps)
        self.assertEqual(proc.returncode, 3, proc.stdout + proc.stderr)
        self.assertIn("(program ended", proc.stdout)
        files = sorted(os.listdir(snaps))
        self.assertEqual(files, ["001-LOC_Fajl_server_Baza_podataka.png",
                                 "002-POSLOVNE_GODINE.png", "003-2005.png", "004-RESTART.png"])
        sizes = [png_size(os.path.join(snaps, f)) for f in files]
        self.assertNotIn(None, sizes)
        main, years = sizes[0], sizes[1]
        # The main window holds its 280-pixel frame and nineteen rows of buttons and lines.
        self.assertGreaterEqual(main[0], 280)
        self.assertGreater(main[1], main[0])
        self.assertGreaterEqual(years[0], 280)
        for w, h in sizes[2:]:
            self.assertGreater(w, 100)
            self.assertGreater(h, 40)
        # The year taken by the clicks is the working database now.
        r = self.eval("__DB_PUT()", "DB_adresa")
        self.assertEqual(r.results()[-1], '"C:\\KARDONEX\\FIRME\\FIRMA-01\\2005"')

    def test_every_button_and_every_dialog_taken_and_cancelled(self):
        self.assertEqual(self.eval("__DB_PUT()").status, 0)
        snaps = tempfile.mkdtemp(prefix="kx-snap-")
        self.addCleanup(shutil.rmtree, snaps, True)
        browse = "press Usvoji Pasivnu Radnu Bazu Podataka\n"
        answers = "".join([
            "press Vidi Aktivnu Radnu Bazu Podataka\nclose\n",
            "press Unesi Aktivnu Radnu Bazu Podataka\nclose\n",
            "press Vidi Pasivnu Radnu Bazu Podataka\nclose\n",
            "press Unesi Pasivnu Radnu Bazu Podataka\nclose\n",
            # The directory browser left in each of its three ways.
            browse, "key Esc\n", browse, "press Exit\n", browse, "close\n",
            # The focus is back on the pressed button: Enter opens the browser again.
            "key Enter\n", "close\n",
            "press Aktiviraj Pasivnu Radnu Bazu Podataka\nno\n",
            "press Podaci\n",
            "press Firma\nkey Esc\n",
            "press Godina\nclose\n",
            "press Fajl SERVER.DBF\nclose\n",
            "press Help\n",
            "close\n",
        ])
        proc = self.desktop(answers, snaps)
        self.assertEqual(proc.returncode, 3, proc.stdout + proc.stderr)
        self.assertNotIn("not understood", proc.stderr)
        self.assertTrue(proc.stdout.rstrip().endswith("(program ended: QUIT_QUIT)"), proc.stdout)
        # One snapshot a window, in the order they came up (notices and sounds aside).
        titles = [f[4:-4] for f in sorted(os.listdir(snaps))]
        windows = [t for t in titles if not t.startswith("KONEKCIJA")]
        self.assertEqual(windows[0], "LOC_Fajl_server_Baza_podataka")
        for want in ["Vidi_Adresu_Aktivne_Baze_Podataka_programa",
                     "Lokacija_programa_i_baze_podataka",
                     "Unos_Adrese_Aktivne_Baze_Podataka_programa",
                     "Vidi_Adresu_Pasivne_Baze_Podataka_programa",
                     "Unos_Adrese_Pasivne_Baze_Podataka_programa",
                     "Promena_Aktivne_Radne_Baze_Podataka",
                     "FIRMA_podaci_Aktivne_Radne_Baze_podataka", "FIRMA_naziv_firme",
                     "POSLOVNE_GODINE", "LOC_Fajl_Server_SERVER_DBF", "RESTART"]:
            self.assertIn(want, windows)
        self.assertEqual(windows.count("Poslovne_godine_firme"), 4)
        self.assertEqual(windows[-1], "RESTART")
        # A notice or box without a title of its own is named after the window below.
        for t in titles:
            self.assertNotRegex(t, r"^(EC_[PK]|C_+[A-Z]+|FILEDIALOG|TON_)")

    def test_a_backend_that_cannot_be_used_here_ends_with_status_1(self):
        e = {k: v for k, v in os.environ.items()
             if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        e = {k: v for k, v in e.items() if not k.startswith("KARDONEX_")}
        cases = [("qt", "no display"), ("tty", "there is no terminal")]
        for ui, why in cases:
            with self.subTest(ui=ui):
                argv = [BIN, "--root", self.root, "--user", "tester", "--ui", ui, "eval", "1"]
                # a session of its own: no terminal to draw on, as from a service
                proc = subprocess.run(argv, capture_output=True, text=True, env=e, timeout=60,
                                      stdin=subprocess.DEVNULL, start_new_session=True)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn("the %s backend cannot be used here: " % ui, proc.stderr)
                self.assertIn(why, proc.stderr)

    def test_backends_are_named_from_the_table(self):
        e = {k: v for k, v in os.environ.items() if not k.startswith("KARDONEX_")}
        base = [BIN, "--root", self.root, "--user", "tester"]
        proc = subprocess.run(base + ["--ui", "foo", "eval", "1"], capture_output=True,
                              text=True, env=e, timeout=60)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("there is no backend foo; the backends are tty, qt or script", proc.stderr)
        # From a desktop menu (a display, no terminal) with a module that does not load:
        # the choice says why it passed the desktop over and goes on with the script.
        e.update(DISPLAY=":0", KARDONEX_QT_MODULE=os.path.join(self.root, "missing.so"))
        proc = subprocess.run(base + ["eval", "1"], capture_output=True, text=True, env=e,
                              stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, "=> 1\n")
        self.assertIn("kardonex: skipped the qt backend: the module cannot be loaded", proc.stderr)


if __name__ == "__main__":
    unittest.main()
