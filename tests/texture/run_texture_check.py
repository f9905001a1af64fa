#!/usr/bin/env python3
"""Runs texture_check.exe under Wine over a range of images and names each image
that crashed or hung the editor's texture reader or the texture creator.

The program speaks as the parser check's does: `body <k> ...` before reading
image k, `load <k> ...` before handing the rebuilt image to the creator and
`done <k> ...` after; an image the reader leaves out has no `load` line. The
driver of the parser check runs it, restarts it after each crash or hang and
keeps to the time given; the figures are said here in the texture's words.
Exits 1 when any crash or hang happened.
"""
import argparse
import collections
import os
import sys
import time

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
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="texture_check.exe")
    parser.add_argument("--wine-run", required=True, help="cmake/wine-run.sh")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--from", dest="first", type=int, default=0)
    parser.add_argument("--count", type=int, help="images per seed (default: the fixed cases and as many more)")
    parser.add_argument("--step", type=int, default=1, help="check every step-th image of the range")
    parser.add_argument("--minutes", type=float, help="keep going over fresh seeds until this time is up")
    parser.add_argument("--hang-seconds", type=float, default=30, help="silence that counts as a hang")
    args = parser.parse_args()

    figures = check.Figures()
    deadline = time.time() + args.minutes * 60 if args.minutes else float("inf")
    seed, first = args.seed, args.first
    while True:
        count = args.count or 20 * (figures.table or 100)
        check.run_range(args, seed, first, first + count, figures, deadline)
        if figures.errors or not args.minutes or time.time() >= deadline:
            break
        seed, first = seed + 1, figures.table or 0
    report(figures)
    return 1 if figures.faults or figures.errors else 0


if __name__ == "__main__":
    sys.exit(main())
