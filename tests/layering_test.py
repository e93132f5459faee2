"""The house's rules on includes, each with rows of its own in the self-test below.

- Arrows run downward only: app -> frame -> subsystems -> platform -> runtime; the
  subsystems include each other, as the procedures call one another.
- Inside platform/ the layers stand in order, each including only those before it:
  os, fs, dbf, registry, adsclient, ui, host.
- A dialog backend (script, tty, qt, test) is included by platform/ui and the host
  program only: a backend is chosen once, by the host program.
- Every header in angle brackets is the C or C++ standard library, or one that the
  table HEADERS names together with the folders and files that may include it: the
  host's own calls in platform/os and the local volume, libsmbclient in smb.cpp,
  Qt in ui/qt, curses in ui/tty.
- A quoted include names its path under src/ (or a header beside it), never "..".
Run: python3 tests/layering_test.py
"""

import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
SOURCE = os.path.join(TOP, "src")

SUBSYSTEMS = {"address", "fileserver", "startup", "ads", "dialogs", "years", "folders",
              "operability"}
RANK = {"runtime": 0, "platform": 1, **{s: 2 for s in SUBSYSTEMS}, "frame": 3, "app": 4}
PLATFORM = ["os", "fs", "dbf", "registry", "adsclient", "ui", "host"]
BACKENDS = ("platform/ui/script/", "platform/ui/tty/", "platform/ui/qt/", "platform/ui/test/")
# Who may include a dialog backend: the dialog pack itself and the host program.
BACKEND_USERS = ("platform/ui/", "app/")

# The headers of the host and of the libraries we build on, and where each may be
# included (folders end in "/"; a file is named whole). The host's own calls live in
# platform/os; the local volume, the SMB client and the terminal keep theirs, since
# they are that host call.
POSIX = ("platform/os/", "platform/fs/local_volume.cpp", "platform/fs/smb.cpp",
         "platform/ui/tty/")
HEADERS = [
    (r"(unistd|fcntl|dirent|pwd|grp|dlfcn|link|termios|poll|signal|pthread|spawn|limits|"
     r"langinfo|locale|wchar|netdb)\.h|(sys|linux|netinet|arpa)/[a-z_/]+\.h", POSIX),
    # The command line's own parser, for the host program.
    (r"getopt\.h", ("app/main.cpp",)),
    # The standard library's own doors to the host's files.
    (r"filesystem|fstream", ("platform/os/", "platform/ui/qt/")),
    # <iostream> builds the C++ locale and the standard streams at every load: they are
    # set up on first use in platform/os; the modules, loaded only when chosen, keep it.
    (r"iostream", ("platform/os/standard_streams.cpp", "platform/ui/qt/", "platform/ui/tty/")),
    (r"libsmbclient\.h", ("platform/fs/smb.cpp",)),
    (r"Q[A-Za-z]+|Qt[A-Za-z]+/.*", ("platform/ui/qt/",)),
    (r"n?curses\.h|term\.h", ("platform/ui/tty/",)),
    (r"iconv\.h", ("runtime/text.cpp",)),
    # The reports and the journal speak JSON through a kept library.
    (r"nlohmann/json\.hpp", ("operability/",)),
    (r"ini\.h", ("platform/fs/servers.cpp", "platform/host/ini.cpp")),
    (r"openssl/[a-z_]+\.h", ("platform/host/crypto.cpp",)),
]
# The C headers that are part of the C standard (the C header and c_api_export.c).
C_STANDARD = re.compile(r"(stddef|stdint|stdio|stdlib|string|stdbool|stdarg)\.h$")
CXX_STANDARD = re.compile(r"[a-z_]+$")  # <string>, <cstdio>: no extension, no folder
# Headers the build makes (in build/generated), included by their bare names.
GENERATED = {"kx_ui_abi.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def sources():
    for top in (SOURCE, os.path.join(TOP, "app")):
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                if name.endswith((".h", ".hpp", ".c", ".cpp")):
                    yield os.path.join(folder, name)


def where(path):
    """A source's path as the rules name it: "platform/fs/fs.cpp", "app/main.cpp"."""
    rel = os.path.relpath(path, TOP)
    return rel[len("src/"):] if rel.startswith("src" + os.sep) else rel


def layer_of(rel):
    return rel.split("/")[0]


def platform_layer(rel):
    parts = rel.split("/")
    return parts[1] if parts[0] == "platform" and len(parts) > 2 else None


def allowed(rel, places):
    return any(rel.startswith(p) if p.endswith("/") else rel == p for p in places)


def system_header_problem(rel, name):
    for pattern, places in HEADERS:
        if re.fullmatch(pattern, name):
            return None if allowed(rel, places) else f"<{name}>: only {', '.join(places)} may include it"
    if CXX_STANDARD.fullmatch(name) or C_STANDARD.fullmatch(name):
        return None
    return f"<{name}>: a header that no rule of the layering names"


def problems(path, text):
    """What is wrong with the includes of one source file, one line each."""
    rel = where(path)
    own = layer_of(rel)
    out = []
    for kind, name in INCLUDE.findall(text):
        if kind == "<":
            p = system_header_problem(rel, name)
            if p:
                out.append(p)
            continue
        beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
        if name in GENERATED:
            continue
        if name.split("/")[0] in RANK and ".." not in name.split("/"):
            target = name
        elif os.path.exists(beside) and os.path.dirname(beside) == os.path.dirname(path):
            target = where(beside)  # a header of the same folder, by its bare name
        else:
            out.append(f"{name}: not a path under src/")
            continue
        to = layer_of(target)
        if RANK[to] > RANK[own]:
            out.append(f"{name}: {own}/ includes the higher layer {to}/")
        mine, theirs = platform_layer(rel), platform_layer(target)
        if mine and theirs and PLATFORM.index(theirs) > PLATFORM.index(mine):
            out.append(f"{name}: platform/{mine} includes platform/{theirs}, which stands after it")
        if target.startswith(BACKENDS) and not allowed(rel, BACKEND_USERS):
            out.append(f"{name}: {own}/ includes a dialog backend")
    return out


class Layering(unittest.TestCase):
    def test_every_include_keeps_the_rules(self):
        found = []
        for path in sources():
            with open(path, encoding="utf-8") as f:
                text = f.read()
            found += [f"{where(path)}: {p}" for p in problems(path, text)]
        self.assertEqual(found, [])

    def test_every_platform_folder_has_its_place_in_the_order(self):
        folders = {d for d in os.listdir(os.path.join(SOURCE, "platform"))
                   if os.path.isdir(os.path.join(SOURCE, "platform", d))}
        self.assertEqual(folders, set(PLATFORM))

    def test_the_check_sees_what_it_must_refuse(self):
        cases = [
            # downward only
            ("startup/report.h", '#include "frame/table.h"', "higher layer"),
            ("runtime/vars.h", '#include "platform/fs/fs.h"', "higher layer"),
            ("platform/dbf/dbf.cpp", '#include "fileserver/common.h"', "higher layer"),
            ("frame/c_api.cpp", '#include "app/x.h"', "higher layer"),
            ("fileserver/network.cpp", '#include "startup/startup.h"', None),
            ("frame/table.cpp", '#include "years/procedures.h"', None),
            ("app/main.cpp", '#include "frame/setup.h"', None),
            # the order of platform/
            ("platform/adsclient/session.cpp", '#include "platform/host/host.h"', "stands after"),
            ("platform/registry/registry.cpp", '#include "platform/host/host.h"', "stands after"),
            ("platform/fs/fs.cpp", '#include "platform/dbf/dbf.h"', "stands after"),
            ("platform/os/os.cpp", '#include "platform/fs/fs.h"', "stands after"),
            ("platform/host/host.cpp", '#include "platform/ui/ui.h"', None),
            ("platform/fs/fs.cpp", '#include "platform/os/os.h"', None),
            # backends
            ("years/years.cpp", '#include "platform/ui/script/script.h"', "dialog backend"),
            ("frame/setup.cpp", '#include "platform/ui/tty/tty.h"', "dialog backend"),
            ("platform/host/host.cpp", '#include "platform/ui/qt/qt_ui.h"', "dialog backend"),
            ("platform/ui/backends.cpp", '#include "platform/ui/tty/tty.h"', None),
            # headers in angle brackets, each in its own places
            ("folders/folders.cpp", "#include <sys/stat.h>", "only"),
            ("platform/host/admin_code.cpp", "#include <fcntl.h>", "only"),
            ("platform/fs/servers.cpp", "#include <unistd.h>", "only"),
            ("frame/c_api.cpp", "#include <fstream>", "only"),
            ("platform/host/window_ops.cpp", "#include <filesystem>", "only"),
            ("platform/fs/fs.cpp", "#include <libsmbclient.h>", "only"),
            ("platform/ui/ui.cpp", "#include <QWidget>", "only"),
            ("platform/ui/dialog.cpp", "#include <QtWidgets/QLabel>", "only"),
            ("platform/ui/ui.cpp", "#include <curses.h>", "only"),
            ("app/main.cpp", "#include <termios.h>", "only"),
            ("frame/c_api.cpp", "#include <getopt.h>", "only"),
            ("app/main.cpp", "#include <getopt.h>", None),
            ("app/main.cpp", "#include <iostream>", "only"),
            ("frame/c_api.cpp", "#include <iostream>", "only"),
            ("platform/os/os.cpp", "#include <iostream>", "only"),
            ("platform/ui/tty/terminal.cpp", "#include <iostream>", None),
            ("platform/fs/fs.cpp", "#include <boost/any.hpp>", "no rule"),
            ("fileserver/prepare.cpp", "#include <nlohmann/json.hpp>", "only"),
            ("operability/status.cpp", "#include <nlohmann/json.hpp>", None),
            ("fileserver/prepare.cpp", "#include <openssl/evp.h>", "only"),
            ("platform/os/os.cpp", "#include <fcntl.h>", None),
            ("platform/fs/local_volume.cpp", "#include <dirent.h>", None),
            ("platform/fs/smb.cpp", "#include <libsmbclient.h>", None),
            ("platform/ui/qt/qt_ui.cpp", "#include <QDialog>", None),
            ("platform/ui/tty/terminal.cpp", "#include <curses.h>", None),
            ("frame/kardonex.h", "#include <stddef.h>", None),
            ("runtime/value.h", "#include <string>", None),
            # paths
            ("address/address.cpp", '#include "../frame/table.h"', "not a path"),
            ("address/address.cpp", '#include "kx_made_here.h"', "not a path"),
            ("platform/ui/module_abi.h", '#include "kx_ui_abi.h"', None),
        ]
        for rel, line, complaint in cases:
            with self.subTest(where=rel, line=line):
                path = os.path.join(TOP, rel if rel.startswith("app/") else "src/" + rel)
                got = problems(path, line + "\n")
                if complaint is None:
                    self.assertEqual(got, [])
                else:
                    self.assertEqual(len(got), 1, got)
                    self.assertIn(complaint, got[0])


if __name__ == "__main__":
    unittest.main()
