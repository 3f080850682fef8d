#!/usr/bin/env python3
"""Checks that includes run one way and that libraries keep their headers.

    include_layers.py [SOURCE_DIR]     check the tree (default: this project)
    include_layers.py --self-test      check the checker on trees of its own

Every library sits in a layer. A file may include headers of its own layer
and the layers below, never one above: the system layer and the stand-ins
are at the bottom, the program's shell at the top, the tests above it all.
A file may include another library's header only from that library's public
root (its include/ folder, or the folder it exports whole), or from an
internal set that names it as a user.

An include is found as the compiler would: first beside the including file,
then under the roots the including library may use. One found only under a
root it may not use is a private header of another library. Names found
nowhere (the system's, Qt's, generated ones) are not checked.
"""

import os
import re
import sys
import tempfile
from dataclasses import dataclass, field

LAYERS = ["system", "engine", "writer", "components", "units", "shell", "tests"]


@dataclass
class Library:
    name: str
    folder: str
    layer: str
    public: list = field(default_factory=list)
    # {root: [names of the libraries that may include from it]}
    internal: dict = field(default_factory=dict)


# The libraries export their include/ folder ("rtl/SysUtils.h" is
# platform/rtl/include/rtl/SysUtils.h); the program's units and the test
# helpers export their own folder.
LIBRARIES = [
    Library("system", "system", "system", ["system/include"]),
    Library("system-fault", "system/fault", "system", ["system/fault/include"]),
    Library("rtl", "platform/rtl", "system", ["platform/rtl/include"]),
    Library("virtualstore", "platform/virtualstore", "system", ["platform/virtualstore/include"]),
    Library("winapi", "platform/winapi", "system", ["platform/winapi/include"],
            {"platform/winapi": ["winapi-fuzz"]}),
    Library("inifiles", "platform/inifiles", "system", ["platform/inifiles/include"]),
    Library("com", "platform/com", "system", ["platform/com/include"]),
    Library("version", "version", "system", ["version"]),
    Library("jet", "jet/src", "engine", ["jet/src/include"],
            {"jet/src/internal": ["jet-writer", "jet-tests", "jet-writer-tests", "jet-fuzz"]}),
    Library("jet-writer", "jet/writer", "writer", ["jet/writer/include"],
            {"jet/writer": ["jet-writer-tests"]}),
    Library("jet-tool", "jet/tool", "writer", ["jet/tool/include"]),
    Library("ado", "components/ado", "components", ["components/ado/include"]),
    Library("vcl", "components/vcl", "components", ["components/vcl/include"]),
    Library("settings", "settings", "units", ["settings"]),
    Library("database", "database", "units", ["database"]),
    Library("shell", "shell", "shell", ["shell"]),
    Library("jet-tests", "jet/tests", "tests", ["jet/tests"]),
    Library("jet-writer-tests", "jet/writer/tests", "tests"),
    Library("jet-fuzz", "jet/fuzz", "tests"),
    Library("winapi-fuzz", "platform/winapi/fuzz", "tests"),
    Library("test-support", "tests/support", "tests", ["tests/support"]),
    Library("tests", "tests", "tests"),
    Library("bench", "bench", "tests"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
SKIPPED = {"build", "node_modules", "demo", "dist"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


class Tree:
    def __init__(self, root, libraries):
        self.root = root
        self.libraries = libraries
        # Longest folder first, so that a library inside another one wins.
        self.by_folder = sorted(libraries, key=lambda lib: len(lib.folder), reverse=True)
        self.by_name = {lib.name: lib for lib in libraries}

    def library_of(self, path):
        for lib in self.by_folder:
            if path == lib.folder or path.startswith(lib.folder + "/"):
                return lib
        return None

    def exists(self, path):
        return os.path.isfile(os.path.join(self.root, path))

    def roots_open_to(self, lib):
        roots = [lib.folder, *lib.public, *lib.internal]
        for other in self.libraries:
            roots += other.public
            roots += [root for root, users in other.internal.items() if lib.name in users]
        return roots

    def roots_closed_to(self, lib):
        open_roots = set(self.roots_open_to(lib))
        roots = [other.folder for other in self.libraries]
        for other in self.libraries:
            roots += other.internal
        return [root for root in roots if root not in open_roots]

    def resolve(self, including, name):
        """(path, reachable) of the header `name` included by `including`."""
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if self.exists(beside):
            return beside, True
        lib = self.library_of(including)
        for reachable, roots in ((True, self.roots_open_to(lib)), (False, self.roots_closed_to(lib))):
            for root in roots:
                path = os.path.normpath(os.path.join(root, name))
                if self.exists(path):
                    return path, reachable
        return None, True

    def sources(self):
        for folder, dirs, files in os.walk(self.root):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), self.root)

    def problems(self):
        for source in self.sources():
            with open(os.path.join(self.root, source), encoding="utf-8", errors="replace") as f:
                text = f.read()
            lib = self.library_of(source)
            if lib is None:
                yield f"{source}: in no library of include_layers.py; give its folder a layer"
                continue
            for name in INCLUDE.findall(text):
                target, reachable = self.resolve(source, name)
                if target is None:
                    continue
                owner = self.library_of(target)
                if owner is None or owner is lib:
                    continue
                if LAYERS.index(owner.layer) > LAYERS.index(lib.layer):
                    yield (f'{source}: includes "{name}" ({target}) of {owner.name}, '
                           f"layer {owner.layer}, above its own layer {lib.layer}")
                if not reachable or not self.published(owner, target, lib):
                    yield f'{source}: includes "{name}" ({target}), a private header of {owner.name}'

    def published(self, owner, target, user):
        roots = list(owner.public)
        roots += [root for root, users in owner.internal.items() if user.name in users]
        return any(target.startswith(root + "/") for root in roots)


def check(root, libraries=LIBRARIES):
    return list(Tree(root, libraries).problems())


def self_test():
    """Builds small trees with one fault each and expects the fault found."""
    libraries = [
        Library("low", "low", "system", ["low/include"]),
        # Its private headers sit beside its sources; its folder is an internal set for the tests.
        Library("peer", "peer", "system", ["peer/include"], {"peer": ["tests"]}),
        Library("engine", "engine", "engine", ["engine/include"], {"engine/internal": ["tests"]}),
        Library("tests", "tests", "tests"),
    ]
    cases = [
        ("unplaced", {"elsewhere/x.cpp": ""}, ["in no library"]),
        ("clean", {"engine/a.cpp": '#include "low/L.h"\n#include "Own.h"', "engine/Own.h": "",
                   "tests/t.cpp": '#include "Inner.h"\n#include "e/E.h"'}, []),
        ("upward", {"low/a.cpp": '#include "e/E.h"'}, ["above its own layer"]),
        ("private folder", {"tests/t.cpp": '#include "Own.h"', "engine/Own.h": ""}, ["private header of engine"]),
        ("internal set, not a user", {"low/a.cpp": '#include "Inner.h"'},
         ["above its own layer", "private header of engine"]),
        ("beside the sources, same layer", {"low/a.cpp": '#include "p/P.h"\n#include "Peer.h"'},
         ["private header of peer"]),
        ("beside the sources, layer above", {"engine/a.cpp": '#include "Peer.h"'}, ["private header of peer"]),
        ("beside the sources, a named user", {"tests/t.cpp": '#include "Peer.h"\n#include "p/P.h"'}, []),
    ]
    base = {"low/include/low/L.h": "", "engine/include/e/E.h": "", "engine/internal/Inner.h": "",
            "peer/include/p/P.h": "", "peer/Peer.h": "", "peer/a.cpp": '#include "Peer.h"'}
    failures = 0
    for title, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**base, **files}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            found = check(root, libraries)
            if len(found) != len(expected) or not all(e in p for e, p in zip(expected, found)):
                failures += 1
                print(f"self-test {title}: expected {expected}, found {found}")
    return failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        failures = self_test()
        print("include_layers self-test: " + ("failed" if failures else "passed"))
        return 1 if failures else 0
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for problem in problems:
        print(problem)
    print(f"include_layers: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
