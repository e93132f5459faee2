"""Includes run downward only: app -> frame -> subsystems -> platform -> runtime.

Subsystems may include each other, as the procedures call one another, and the layers of
platform/ may include each other; neither the runtime nor a subsystem includes a dialog
backend or an operating-system header. Run: python3 tests/layering_test.py
"""

import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(os.path.dirname(HERE), "src")

SUBSYSTEMS = {"address", "fileserver", "startup", "ads", "dialogs", "years", "folders",
              "operability"}
RANK = {"runtime": 0, "platform": 1, "frame": 3, **{s: 2 for s in SUBSYSTEMS}}
BACKENDS = ("platform/ui/script/", "platform/ui/tty/", "platform/ui/qt/", "platform/ui/test/")
OS_HEADER = re.compile(
    r"(unistd|fcntl|dirent|dlfcn|pwd|grp|netdb|termios|poll|spawn|syslog|"
    r"sys/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def sources():
    for folder, _, names in os.walk(SOURCE):
        for name in sorted(names):
            if name.endswith((".h", ".hpp", ".c", ".cpp")):
                yield os.path.join(folder, name)


def layer_of(path):
    """The top folder under src/ that a source file or an include names."""
    return os.path.relpath(path, SOURCE).split(os.sep)[0]


def problems(path, text):
    """What is wrong with the includes of one source file, one line each."""
    own = layer_of(path)
    out = []
    for kind, name in INCLUDE.findall(text):
        if kind == "<":
            if own in SUBSYSTEMS | {"runtime"} and OS_HEADER.match(name):
                out.append(f"{name}: {own}/ includes an OS header")
            continue
        beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
        if name.split("/")[0] in RANK and ".." not in name.split("/"):
            target = os.path.join(SOURCE, name)
        elif os.path.exists(beside) and os.path.dirname(beside) == os.path.dirname(path):
            target = beside  # a header of the same folder, by its bare name
        else:
            out.append(f"{name}: not a path under src/")
            continue
        to = layer_of(target)
        if RANK[to] > RANK[own]:
            out.append(f"{name}: {own}/ includes the higher layer {to}/")
        if own in SUBSYSTEMS | {"runtime"} and name.startswith(BACKENDS):
            out.append(f"{name}: {own}/ includes a dialog backend")
    return out


class Layering(unittest.TestCase):
    def test_every_include_runs_downward(self):
        found = []
        for path in sources():
            with open(path, encoding="utf-8") as f:
                text = f.read()
            found += [f"{os.path.relpath(path, SOURCE)}: {p}" for p in problems(path, text)]
        self.assertEqual(found, [])

    def test_the_check_sees_what_it_must_refuse(self):
        cases = [
            ("startup/report.h", '#include "frame/table.h"', "higher layer"),
            ("runtime/vars.h", '#include "platform/fs/fs.h"', "higher layer"),
            ("platform/dbf/dbf.cpp", '#include "fileserver/common.h"', "higher layer"),
            ("years/years.cpp", '#include "platform/ui/script/script.h"', "dialog backend"),
            ("folders/folders.cpp", "#include <sys/stat.h>", "OS header"),
            ("address/address.cpp", '#include "../frame/table.h"', "not a path"),
            ("fileserver/network.cpp", '#include "startup/startup.h"', None),
            ("frame/table.cpp", '#include "years/procedures.h"', None),
            ("platform/host/host.cpp", '#include "platform/ui/ui.h"', None),
        ]
        for where, line, complaint in cases:
            with self.subTest(where=where, line=line):
                got = problems(os.path.join(SOURCE, where), line + "\n")
                if complaint is None:
                    self.assertEqual(got, [])
                else:
                    self.assertEqual(len(got), 1)
                    self.assertIn(complaint, got[0])


if __name__ == "__main__":
    unittest.main()
