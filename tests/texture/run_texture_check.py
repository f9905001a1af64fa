#!/usr/bin/env python3
"""Runs texture_check.exe under Wine over a range of images and names each image
that crashed or hung the editor's texture reader or the texture creator.

The program speaks as the parser check's does: `body <k> ...` before reading
image k, `load <k> ...` before handing the rebuilt image to the creator and
`done <k> ...` after; an image the reader leaves out has no `load` line. The
driver of the parser check runs it, restarts it after each crash or hang and
keeps to the time given; the figures are said here in the texture's words.
Exits 1 when any crash or hang happened, a program ended without its
summary, or fewer fixed images were rebuilt and created than the table promises.
"""
import collections
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "parser"))
import run_parser_check as check  # noqa: E402


def report(figures):
    left_out = figures.tried - figures.prepared
    print("texture-check: tried %d, rebuilt %d, created %d, left out by the reader %d, refused by the creator %d, "
          "creator crashes %d, creator hangs %d, reader crashes %d, reader hangs %d, generator faults %d" % (
              figures.tried, figures.prepared, figures.loaded, left_out, figures.refused, figures.count("crash"),
              figures.count("hang"), figures.count("preparer-crash"), figures.count("preparer-hang"),
              figures.count("generator-crash") + figures.count("generator-hang")))
    by_class = collections.Counter((fault[0], fault[3].split()[0]) for fault in figures.faults)
    for (what, kind), n in sorted(by_class.items()):
        print("texture-check:   %-15s %-20s %d" % (what, kind, n))


def main():
    return check.drive(__doc__, "images", report, 20, 100, name="texture-check")


if __name__ == "__main__":
    sys.exit(main())
