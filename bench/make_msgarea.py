#!/usr/bin/env python3
"""Writes a synthetic *.MSG echo area for the benchmarks.

usage: make_msgarea.py TARGET_DIR MESSAGES REQUESTS

TARGET_DIR gets 2.msg ... (MESSAGES+1).msg (1.msg is an echo area's
high-water mark and stays absent). REQUESTS of them, spread evenly over the
area, are file-find requests to AllFix for KELTOSPECIAL (the rare term of
the benchmark file base); the others are ordinary echomail to All of about
1.5 KB each: control lines, a few paragraphs, tear and origin line,
SEEN-BY and PATH. Output is deterministic.
"""
import os
import random
import struct
import sys

WORDS = ("the a modem file area node point net zone tosser mailer echo message reply "
         "sysop user board disk archive upload download night call weekend new old").split()


def header(frm, to, subject, attr):
    def field(text, size):
        raw = text.encode("ascii")[:size - 1]
        return raw + b"\0" * (size - len(raw))
    return (field(frm, 36) + field(to, 36) + field(subject, 72) + field("16 Dec 26  15:00:00", 20) +
            struct.pack("<10H", 0, 100, 7, 0, 280, 280, 0, 0, 0, 0) +
            struct.pack("<3H", 0, attr, 0))


def chat(rnd, n):
    lines = []
    for _ in range(12):
        lines.append(" ".join(rnd.choice(WORDS) for _ in range(rnd.randint(8, 14))).capitalize() + ".")
    return ("\x01MSGID: 2:280/7 %08x\r\x01PID: Bench 1\r" % n + "\r".join(lines) +
            "\r\r--- Bench 1\r * Origin: Somewhere else (2:280/7)\rSEEN-BY: 280/1 7 100\r"
            "\x01PATH: 280/7\r")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_msgarea.py TARGET_DIR MESSAGES REQUESTS")
    target, messages, requests = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rnd = random.Random(1986)
    os.makedirs(target, exist_ok=True)
    wanted = {2 + (k * messages) // requests + messages // (2 * requests) for k in range(requests)}
    for n in range(2, messages + 2):
        if n in wanted:
            data = header("Bench User", "AllFix", "KELTOSPECIAL", 0) + b"Please look for it.\r"
        else:
            data = header("Some One", "All", "Chat %d" % n, 0) + chat(rnd, n).encode("ascii")
        with open(os.path.join(target, "%d.msg" % n), "wb") as f:
            f.write(data + b"\0")


if __name__ == "__main__":
    main()
