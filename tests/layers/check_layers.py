#!/usr/bin/env python3
"""Checks that the includes of the driver and of its stand-ins point one way only.

    check_layers.py ROOT

Reads every source file under ROOT's folders below and prints each include that points against the
layer order, as "FILE:LINE: includes PATH (FOLDER may include ...)", then how many there were; the exit
status is 1 when there was one, 2 when there was nothing to read.

The driver's layers, lowest first: platform, common, ice and chipdb, flash, core, dialogs and qtp. A file
may include its own folder and the layers below it; the two folders of one layer are peers and include
neither each other nor anything above, except for the headers PEER_HEADERS names: the ROM types' table
is header-only, and the ICE link reads the type it is handed from it. companion/ is a program of its own on common/ and platform/.
sim/ holds the stand-ins for the peers outside the system: they share no driver code, only the
platform's windows and named shared memory, which play the operating system for both sides.

core/ has rooms of its own, lowest first: session (the central object, its set-up and the driver state),
target (target control) and entry (the host's entry points). A room may include its own and the rooms
below it, so target control never reaches back into the entry points.
"""
import os
import re
import sys

LAYERS = [["platform"], ["common"], ["ice", "chipdb"], ["flash"], ["core"], ["dialogs", "qtp"]]
RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
CORE_ROOMS = ["session", "target", "entry"]
OTHER_PROGRAMS = {
    "companion": ["companion/", "common/", "platform/"],
    "sim": ["sim/", "platform/window/", "platform/shm/"],
}
# The one header each folder may take from its peer.
PEER_HEADERS = {"ice": ["chipdb/RomType.h"]}
# Folders of the source tree an include can name; anything else is a system or library header.
TREE_FOLDERS = set(RANK) | set(OTHER_PROGRAMS) | {"tests", "tools", "testdata"}
SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp|inc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def allowed_prefixes(folder, room=None):
    if folder in OTHER_PROGRAMS:
        return OTHER_PROGRAMS[folder]
    lower = [name + "/" for name in RANK if RANK[name] < RANK[folder]]
    if folder != "core" or room not in CORE_ROOMS:
        return [folder + "/"] + lower
    return [f"core/{below}/" for below in reversed(CORE_ROOMS[: CORE_ROOMS.index(room) + 1])] + lower


def room_of(root, source):
    """The sub-folder of its layer that `source` sits in, if any."""
    parts = os.path.relpath(source, root).replace(os.sep, "/").split("/")
    return parts[1] if len(parts) > 2 else None


def tree_path(root, source, delimiter, path):
    """The included file as a path from ROOT; None for a header from outside the tree."""
    if delimiter == '"' and path.startswith("."):
        resolved = os.path.normpath(os.path.join(os.path.dirname(source), path))
        return os.path.relpath(resolved, root).replace(os.sep, "/")
    if "/" not in path:
        return None if delimiter == "<" else os.path.relpath(os.path.dirname(source), root) + "/" + path
    return path if path.split("/", 1)[0] in TREE_FOLDERS else None


def check_file(root, folder, source):
    room = room_of(root, source)
    prefixes = allowed_prefixes(folder, room)
    where = f"{folder}/{room}" if folder == "core" and room in CORE_ROOMS else folder
    name = os.path.relpath(source, root).replace(os.sep, "/")
    with open(source, encoding="utf-8", errors="replace") as lines:
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            path = tree_path(root, source, match.group(1), match.group(2))
            if path in PEER_HEADERS.get(folder, []):
                continue
            if path is not None and not path.startswith(tuple(prefixes)):
                yield f"{name}:{number}: includes {path} ({where} may include {', '.join(prefixes)})"


def sources(root, folder):
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for file in sorted(files):
            if SOURCE.search(file):
                yield os.path.join(directory, file)


def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    read = 0
    violations = []
    for folder in sorted(set(RANK) | set(OTHER_PROGRAMS)):
        for source in sources(root, folder):
            read += 1
            violations.extend(check_file(root, folder, source))
    if read == 0:
        print(f"no source files under {root}", file=sys.stderr)
        return 2
    for violation in sorted(violations):
        print(violation)
    print(f"{len(violations)} of the includes of {read} files point against the layer order")
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main())
