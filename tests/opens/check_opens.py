#!/usr/bin/env python3
"""Checks that the driver and the companion open files and folders only through the platform layer.

    check_opens.py ROOT

On Windows the system's text is UTF-8 while a narrow call of the C or C++ library, of a library with a
char* path, or of the system's "A" functions reads a path in the ANSI code page: a path with a character
outside ASCII then names another file or none. platform/ turns paths into the system's wide calls, so
the code above it (every folder of the driver and the companion) must make no such call itself. Files
named *Posix.cpp are built on Linux only, where narrow paths are UTF-8, and are not read.

Prints each such call as "FILE:LINE: CALL (open it through platform/)", then how many there were; the
exit status is 1 when there was one, 2 when there was nothing to read.
"""
import os
import re
import sys

FOLDERS = ["common", "ice", "chipdb", "flash", "core", "dialogs", "qtp", "companion"]
SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp|inc)$")
NARROW = re.compile(
    r"\b(?:std::)?(?:fopen|freopen|_wfopen|_open|_wopen|opendir|_stat|_wstat)\s*\("
    r"|::open\s*\(|(?:::|\bstd::)?\b(?:stat|chmod|_chmod|access|_access)\s*\("
    r"|\b(?:std::)?(?:i|o)?fstream\b|<fstream>"
    r"|\bstd::filesystem\b|<filesystem>"
    r"|\.(?:load_file|save_file)\s*\("
    r"|\bzip_open\s*\("
    r"|\b(?:CreateFile|CreateDirectory|RemoveDirectory|DeleteFile|CopyFile|MoveFile|MoveFileEx"
    r"|GetFileAttributes|GetFileAttributesEx|SetFileAttributes|FindFirstFile|FindFirstFileEx"
    r"|LoadLibrary|LoadLibraryEx|ShellExecute|ShellExecuteEx|CreateProcess|SetCurrentDirectory"
    r"|GetFullPathName|GetModuleFileName|GetTempPath|GetCurrentDirectory)A\s*\("
)
LITERAL = re.compile(r'"(?:\\.|[^"\\])*"' + r"|'(?:\\.|[^'\\])*'")


def code_lines(text):
    """The lines of a source with its comments and the contents of its literals blanked out."""
    out = []
    in_block = False
    for line in text.split("\n"):
        kept = ""
        i = 0
        while i < len(line):
            if in_block:
                end = line.find("*/", i)
                if end < 0:
                    i = len(line)
                else:
                    in_block = False
                    i = end + 2
                continue
            if line.startswith("//", i):
                break
            if line.startswith("/*", i):
                in_block = True
                i += 2
                continue
            match = LITERAL.match(line, i)
            if match and not line.lstrip().startswith("#include"):
                kept += '""'
                i = match.end()
                continue
            kept += line[i]
            i += 1
        out.append(kept)
    return out


def check_file(root, source):
    name = os.path.relpath(source, root).replace(os.sep, "/")
    with open(source, encoding="utf-8", errors="replace") as f:
        lines = code_lines(f.read())
    for number, line in enumerate(lines, 1):
        match = NARROW.search(line)
        if match:
            yield name, number, match.group(0).rstrip("( ")


def sources(root, folder):
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for file in sorted(files):
            if SOURCE.search(file) and not file.endswith("Posix.cpp"):
                yield os.path.join(directory, file)


def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    read = 0
    found = []
    for folder in FOLDERS:
        for source in sources(root, folder):
            read += 1
            found.extend(check_file(root, source))
    if read == 0:
        print(f"no source files under {root}", file=sys.stderr)
        return 2
    for name, number, call in sorted(found):
        print(f"{name}:{number}: {call} (open it through platform/)")
    print(f"{len(found)} narrow opens in {read} files")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
