#!/usr/bin/env python3
"""Runs xfile_parser_check.exe under Wine over a range of bodies and names each
body that crashed or hung the platform's parser.

The program says `body <k> ...` before preparing body k, `load <k> ...` before
handing the prepared bytes to the parser and `done <k> ...` after; its lines go
to a progress file read as they come. When it dies, or says nothing for the hang
limit, the body it was on is recorded, the program is ended (its whole process
group) and started again at the next body. With --minutes, fresh seeds follow
the first until the time is up; a later seed starts past the fixed cases.
Exits 1 when any crash, hang or disagreement happened, a program ended
without its summary, or fewer fixed cases were prepared and loaded than the
table promises.
"""
import argparse
import collections
import os
import signal
import subprocess
import sys
import tempfile
import time

STARTUP_SECONDS = 240  # the first start may make the Wine prefix


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Figures:
    def __init__(self):
        self.tried = self.prepared = self.loaded = self.refused = self.disagreements = 0
        self.fixed_prepared = self.fixed_loaded = 0  # of the fixed cases (below the table size)
        self.faults = []  # (what, seed, body, description)
        self.errors = []  # what the program said when it could not check at all
        self.table = None

    def read(self, line, seed):
        words = line.split(" ", 3)
        if words[0] == "table":
            self.table = int(words[1])
        elif words[0] == "body":
            self.tried += 1
        elif words[0] == "load":
            self.prepared += 1
            self.fixed_prepared += self.fixed(words[1])
        elif words[0] == "done":
            if words[2] == "loaded":
                self.loaded += 1
                self.fixed_loaded += self.fixed(words[1])
            else:
                self.refused += 1
        elif words[0] == "disagree":
            self.disagreements += 1
            self.faults.append(("disagree", seed, int(words[1]), " ".join(words[2:])))

    def fixed(self, body):
        return 1 if self.table is not None and int(body) < self.table else 0

    def count(self, what):
        return sum(1 for fault in self.faults if fault[0] == what)


class Run:
    """One start of the program over every step-th body of [first, end) of a seed."""

    def __init__(self, args, seed, first, end, progress):
        self.progress = progress
        open(progress, "w").close()
        count = (end - first + args.step - 1) // args.step
        command = [args.wine_run, args.program, str(seed), str(first), str(count), str(args.step),
                   windows_path(progress)]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        self.offset = 0
        self.partial = ""

    def lines(self):
        """The whole lines written since the last call."""
        with open(self.progress, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        text = self.partial + data.decode("utf-8", "replace")
        *whole, self.partial = text.replace("\r", "").split("\n")
        return whole

    def end(self):
        """Ends the program: its Wine processes first, so wine-run.sh cleans up after
        itself, then whatever of the group is left."""
        for pid in group_members(self.process.pid):
            if pid != self.process.pid:
                kill(pid)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()


def group_members(group):
    """The processes of a process group, read from /proc."""
    members = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == group:
            members.append(int(entry))
    return members


def kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def fault_of(last, exited):
    """What a run that stopped early was doing: a parser crash or hang after a
    `load`, a preparer one after a `body`, the generator's own after a `make`."""
    kind = "crash" if exited else "hang"
    if last.startswith("make "):
        return "generator-" + kind
    return kind if last.startswith("load ") else "preparer-" + kind


def run_range(args, seed, first, end, figures, deadline):
    """Bodies [first, end) of a seed, restarting past each crash or hang."""
    progress = os.path.join(tempfile.mkdtemp(prefix="parser-check-"), "progress.txt")
    limit = STARTUP_SECONDS
    while first < end and time.time() < deadline:
        run = Run(args, seed, first, end, progress)
        last, current, quiet_since, summary, code = "", first, time.time(), False, ""
        while True:
            exited = run.process.poll() is not None
            lines = run.lines()
            for line in lines:
                figures.read(line, seed)
                if line.startswith(("make ", "body ", "load ")):
                    last, current = line, int(line.split()[1])
                if line.startswith("done "):
                    last = ""
                if line.startswith("disagree "):
                    print("%s seed=%d" % (line, seed), flush=True)
                if line.startswith("fault "):
                    code = " " + line.split()[2]
                summary = summary or line.startswith("summary ")
                if line.startswith("error "):
                    figures.errors.append(line)
            if lines:
                quiet_since, limit = time.time(), args.hang_seconds
            if exited or summary:
                break
            if time.time() - quiet_since > limit or time.time() > deadline:
                break
            time.sleep(0.05)
        run.end()
        if figures.errors:
            print("parser-check: the program could not check: %s" % figures.errors[-1], flush=True)
            return
        if summary:
            first = end
            continue
        if exited and not last:
            figures.faults.append(("stopped", seed, current, "-"))
            print("stopped seed=%d body=%d: the program ended without its summary" % (seed, current), flush=True)
            first = current + args.step
            continue
        if time.time() > deadline and not exited:
            break
        what = fault_of(last, exited)
        described = (last.split(" ", 2) + ["", ""])[2] or "-"
        figures.faults.append((what, seed, current, described))
        print("%s seed=%d body=%d %s%s" % (what, seed, current, described, code), flush=True)
        first = current + args.step


def report(figures):
    print("parser-check: tried %d, prepared %d, loaded %d, refused by the parser %d, parser crashes %d, hangs %d, "
          "preparer crashes %d, preparer hangs %d, generator faults %d, disagreements %d" % (
              figures.tried, figures.prepared, figures.loaded, figures.refused, figures.count("crash"),
              figures.count("hang"), figures.count("preparer-crash"), figures.count("preparer-hang"),
              figures.count("generator-crash") + figures.count("generator-hang"), figures.count("disagree")))
    by_class = collections.Counter((fault[0], fault[3].split()[0]) for fault in figures.faults)
    for (what, kind), n in sorted(by_class.items()):
        print("parser-check:   %-15s %-10s %d" % (what, kind, n))


def drive(description, what, report, spread, guess, name="parser-check"):
    """Runs the check program over the arguments' range (with --minutes, over
    fresh seeds until the time is up), says the figures by report and gives the
    exit code: 1 on a fault, an error, or fewer fixed cases ready than promised."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the check program (.exe)")
    parser.add_argument("--wine-run", required=True, help="cmake/wine-run.sh")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--from", dest="first", type=int, default=0)
    parser.add_argument("--count", type=int, help="%s per seed (default: the fixed cases and as many more)" % what)
    parser.add_argument("--step", type=int, default=1, help="check every step-th case of the range")
    parser.add_argument("--minutes", type=float, help="keep going over fresh seeds until this time is up")
    parser.add_argument("--hang-seconds", type=float, default=30, help="silence that counts as a hang")
    parser.add_argument("--least-prepared", type=int, default=1,
                        help="fixed cases the run must prepare, as the table promises")
    parser.add_argument("--least-loaded", type=int, default=1,
                        help="fixed cases the run must load, as the table promises")
    args = parser.parse_args()

    figures = Figures()
    deadline = time.time() + args.minutes * 60 if args.minutes else float("inf")
    seed, first = args.seed, args.first
    while True:
        count = args.count or spread * (figures.table or guess)
        run_range(args, seed, first, first + count, figures, deadline)
        if figures.errors or not args.minutes or time.time() >= deadline:
            break
        seed, first = seed + 1, figures.table or 0
    report(figures)
    print("%s: of the fixed cases prepared %d, loaded %d; programs ended without their summary %d" % (
        name, figures.fixed_prepared, figures.fixed_loaded, figures.count("stopped")))
    short = figures.fixed_prepared < args.least_prepared or figures.fixed_loaded < args.least_loaded
    if short:
        print("%s: the fixed cases promise at least %d prepared and %d loaded" % (
            name, args.least_prepared, args.least_loaded), flush=True)
    return 1 if figures.faults or figures.errors or short else 0


def main():
    return drive(__doc__, "bodies", report, 2, 1000)


if __name__ == "__main__":
    sys.exit(main())
