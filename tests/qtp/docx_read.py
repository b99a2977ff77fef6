#!/usr/bin/env python3
"""Reads a word-processing package the way the QTP tests check it, independently of the driver's code.

  docx_read.py cells DOCX    one line per cell of the body's first top-level table, "ROW COL TEXT", cells
                             counted as a row holds them (w:tc elements, whatever their span), then
                             "title TEXT" for the body's first paragraph; paragraphs are joined by
                             "\\n", tabs written "\\t", backslashes "\\\\"
  docx_read.py parts A B     "same NAME", "diff NAME" or "missing NAME" for each part of A except the
                             document part, compared byte for byte with B's
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def paragraph_text(p):
    out = []
    for node in p.iter():
        if node.tag == W + "t":
            out.append(node.text or "")
        elif node.tag == W + "tab":
            out.append("\t")
    return "".join(out)


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def cells(path):
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("word/document.xml"))
    body = root.find(W + "body")
    first = body.find(".//" + W + "p")
    table = body.find(W + "tbl")
    for r, tr in enumerate(table.findall(W + "tr"), 1):
        for c, tc in enumerate(tr.findall(W + "tc"), 1):
            paras = tc.findall(W + "p")
            if not paras or list(tc)[-1].tag != W + "p":
                print(f"{r} {c} !no-final-paragraph")
                continue
            print(f"{r} {c} " + escape("\n".join(paragraph_text(p) for p in paras)))
    print("title " + escape(paragraph_text(first)))


def parts(a, b):
    with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
        names_b = set(zb.namelist())
        for name in za.namelist():
            if name == "word/document.xml":
                continue
            if name not in names_b:
                print("missing " + name)
            else:
                print(("same " if za.read(name) == zb.read(name) else "diff ") + name)


if __name__ == "__main__":
    if sys.argv[1] == "cells":
        cells(sys.argv[2])
    else:
        parts(sys.argv[2], sys.argv[3])
