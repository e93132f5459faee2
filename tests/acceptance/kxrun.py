# Runs the host program kardonex as a user would, in a temporary machine root of its own.
import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("KARDONEX_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "kardonex")


def write_file(path, data, mode=None):
    """Writes text (UTF-8, its line ends as given) or bytes to a host path, making its folders;
    mode: the file's permissions."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    if mode is not None:
        os.chmod(path, mode)


def ads_program_folder(root):
    """The program folder C:\\KARDONEX of a machine root in mode ADS, on the server SRV: the
    ADS marker and server.net."""
    base = os.path.join(root, "drives", "c", "KARDONEX")
    write_file(os.path.join(base, "ADS"), "")
    write_file(os.path.join(base, "server.net"), "SRV")


class Run:
    def __init__(self, proc):
        self.status = proc.returncode
        self.out = proc.stdout
        self.err = proc.stderr
        self.lines = proc.stdout.splitlines()

    def results(self):
        return [l[3:] for l in self.lines if l.startswith("=> ")]

    def block(self, header):
        """The lines of the first transcript block that starts with header, its header included."""
        start = next(i for i, l in enumerate(self.lines) if l.startswith(header))
        out = [self.lines[start]]
        for l in self.lines[start + 1:]:
            if not l.startswith("  "):
                break
            out.append(l)
        return out


class KardonexCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kx-accept-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def host(self, *parts):
        """The host path of a Windows path under this test's machine root: host("c", "KARDONEX")."""
        return os.path.join(self.root, "drives", *parts)

    def base(self, *parts):
        """The host path of the program folder C:\\KARDONEX, or of a path under it."""
        return self.host("c", "KARDONEX", *parts)

    def write(self, path, data, mode=None):
        write_file(path, data, mode)

    def kardonex(self, *args, answers="", env=None, root=True, user="tester", unset=()):
        """user=None leaves the user name to the program; unset names variables to drop."""
        argv = [BIN]
        if root:
            argv += ["--root", self.root]
        if user is not None:
            argv += ["--user", user]
        argv += ["--computer", "PC7", "--ui", "script"] + list(args)
        e = dict(os.environ)
        for k in list(e):
            if (k.startswith("KARDONEX_") and k != "KARDONEX_BIN") or k in unset:
                del e[k]
        e.update(env or {})
        proc = subprocess.run(argv, input=answers, capture_output=True, text=True,
                              env=e, timeout=60)
        return Run(proc)

    def eval(self, *exprs, **kw):
        return self.kardonex("eval", *exprs, **kw)
