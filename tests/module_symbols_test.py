#!/usr/bin/env python3
"""A backend module shares no changing state with the program by name.

The program loads its modules so that their libraries look up names among themselves
first. An object that both the program and a module define (a static in an inline
function, a template's static member) would then be two objects: the module would keep
its own copy. Only objects that never change once loaded (vtables, type names, constant
tables) may stand in both.

Usage: module_symbols_test.py PROGRAM MODULE...
"""
import re
import subprocess
import sys
import unittest

READ_ONLY = re.compile(r"^\.(rodata|data\.rel\.ro)(\..*)?$")


def sections(path):
    out = subprocess.run(["readelf", "-W", "-S", path], check=True, capture_output=True,
                         text=True).stdout
    found = {}
    for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)", out, re.M):
        found[m.group(1)] = m.group(2)
    return found


def objects(path):
    """The data objects the file gives to others: name -> the section holding it."""
    names = sections(path)
    out = subprocess.run(["readelf", "-W", "--dyn-syms", path], check=True,
                         capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) < 8 or not f[0].rstrip(":").isdigit():
            continue
        kind, bind, index, name = f[3], f[4], f[6], f[7].split("@")[0]
        if kind not in ("OBJECT", "TLS") or bind == "LOCAL" or not index.isdigit():
            continue
        found[name] = names.get(index, "?")
    return found


class ModuleSymbolsTest(unittest.TestCase):
    program = ""
    modules = []

    def test_no_changing_object_is_defined_by_both(self):
        ours = objects(self.program)
        for module in self.modules:
            theirs = objects(module)
            shared = sorted(n for n in set(ours) & set(theirs)
                            if not (READ_ONLY.match(theirs[n]) and READ_ONLY.match(ours[n])))
            self.assertEqual(shared, [], f"{module} and {self.program} both define these "
                             "changing objects; the module would keep its own copy")

    def test_the_programs_objects_are_read(self):
        # Else the test above would pass for want of anything to compare.
        self.assertTrue(objects(self.program), "no data objects read from " + self.program)


if __name__ == "__main__":
    ModuleSymbolsTest.program = sys.argv[1]
    ModuleSymbolsTest.modules = sys.argv[2:]
    unittest.main(argv=[sys.argv[0]])
