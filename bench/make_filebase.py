#!/usr/bin/env python3
"""Writes a large synthetic BBS file base for the benchmarks.

usage: make_filebase.py TARGET_DIR AREAS ENTRIES

In TARGET_DIR it writes:
  areas.txt          the area description for `keltool areas build`
  F0001/ ... Fnnnn/  one download directory per area, each with a FILES.BBS
                     of ENTRIES entry lines (plus a header and a few
                     continuation lines, as real lists have)
The data files themselves are not written, except those that the benchmark
terms select: in every 100th area one entry whose description holds
KELTOSPECIAL and one whose name begins with ZQ, each a small real file.
Paths in areas.txt are relative: run kelto and keltool in TARGET_DIR.
Output is deterministic.
"""
import os
import random
import sys

WORDS = ("disk tools utility archive modem terminal game adventure editor text "
         "viewer graphics sound player driver network fidonet mailer tosser "
         "compression backup shareware freeware version update patch dos os2 "
         "windows source pascal basic assembler library printer font database "
         "spreadsheet calendar clock virus scanner cleaner manager menu door bbs "
         "offline reader qwk points nodelist compiler debugger").split()
EXTS = ("ZIP", "ARJ", "LZH", "RAR", "EXE", "TXT")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_filebase.py TARGET_DIR AREAS ENTRIES")
    target, areas, entries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rnd = random.Random(4711)
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, "areas.txt"), "w") as desc:
        for a in range(1, areas + 1):
            name = "F%04d" % a
            os.makedirs(os.path.join(target, name), exist_ok=True)
            desc.write("area %s\n  download %s/\n  description Synthetic area %d\n" % (name, name, a))
            special = a % 100 == 1
            lines = ["-" * 60, " Files of area %d" % a, "-" * 60]
            for e in range(entries):
                fname = "%s%04d.%s" % ("".join(rnd.choice("ABCDEFGHIJKLMNOPRSTUVWXY") for _ in range(4)),
                                       e, EXTS[e % len(EXTS)])
                words = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(4, 9)))
                if special and e == entries // 2:
                    words += " KeltoSpecial"
                    open(os.path.join(target, name, fname), "wb").write(b"K" * 1000)
                if special and e == entries // 3:
                    fname = "ZQ%06d.ZIP" % a
                    open(os.path.join(target, name, fname), "wb").write(b"Q" * 2000)
                lines.append("%-12s %s" % (fname, words.capitalize()))
                if e % 50 == 0:
                    lines.append("             | continued description line")
            with open(os.path.join(target, name, "FILES.BBS"), "w", newline="") as f:
                f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
