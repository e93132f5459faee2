#!/usr/bin/env python3
"""Writes src/frame/start_order.ld: the functions of ours that a start runs, placed side
by side ahead of the rest of the code, so that the start maps a few pages of code and
not one in every 64 KB stretch of it (each such page fault costs microseconds).

The functions are those callgrind sees run in `kardonex eval NIL` and in a C host's first
kx_eval("NIL"), on a new machine root and on the same root once more. Run it again when
the start changes much; a name that no longer matches costs a page fault, never a failure.
  bench/start_order.py [BUILD_DIR]
BUILD_DIR (build-order by default) is made with the benchmarks and without the list, as
valgrind names only the functions in .text:
  cmake -S . -B build-order -DKX_BENCH=ON -DBUILD_TESTING=OFF -DKX_START_ORDER=OFF
  cmake --build build-order --target kardonex kx_eval_host
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
OUT = os.path.join(TOP, "src", "frame", "start_order.ld")


def functions_run(argv, env, objects):
    """The mangled names of the functions of `objects` (file names) that argv runs."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                        "--callgrind-out-file=" + out] + argv,
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names, obs, fns = set(), {}, {}
        ob = None
        with open(out, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
                if not m:
                    continue
                called, kind, ident, name = m.groups()
                table = obs if kind == "ob" else fns
                if name:
                    table[ident] = name
                name = table.get(ident, "")
                if kind == "ob" and not called:
                    ob = name
                elif kind == "fn" and not called and ob and os.path.basename(ob) in objects:
                    names.add(name)
        return names


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build-order"))
    if not shutil.which("valgrind"):
        sys.exit("valgrind is not installed (apt-get install valgrind)")
    program = os.path.join(build, "kardonex")
    host = os.path.join(build, "kx_eval_host")
    lib = os.path.realpath(os.path.join(build, "libkardonexs.so.1"))
    sections = subprocess.run(["readelf", "-SW", program, lib], check=True, capture_output=True,
                              text=True).stdout
    if ".text.start" in sections:
        sys.exit(f"{build} places the start's functions already: build it with -DKX_START_ORDER=OFF")
    objects = {"kardonex", os.path.basename(lib)}
    names = set()
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ, KARDONEX_ROOT=root, KARDONEX_USER="bench")
        for _ in range(2):  # a new machine root, then the same one again
            names |= functions_run([program, "--root", root, "--user", "bench", "--ui", "script",
                                    "eval", "NIL"], env, objects)
            names |= functions_run([host], env, objects)
    # Only what -ffunction-sections gives a section of its own, by that section's name (a
    # function's cold part is in .text.unlikely, with the rest that seldom runs).
    names = {n for n in names if re.fullmatch(r"(_Z[A-Za-z0-9_.]+|kx_[a-z_]+)", n) and ".cold" not in n}
    # A complete constructor or destructor (C1, D1) is an alias in the section of the base
    # one (C2, D2).
    names = sorted(names | {re.sub(r"([CD])1([EI])", r"\g<1>2\2", n) for n in names})
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("/* The functions a start runs, side by side ahead of the rest of the code, so\n"
                "   that a start maps a few pages of code and not one in every stretch of it.\n"
                "   Made by bench/start_order.py. A name that no longer matches leaves its\n"
                "   function where it was: a page fault more, never a failure. */\n")
        f.write("SECTIONS\n{\n  .text.start :\n  {\n")
        for n in names:
            f.write(f"    *(.text.{n})\n")
        f.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"{OUT}: {len(names)} functions")


if __name__ == "__main__":
    main()
