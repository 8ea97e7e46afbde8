#!/usr/bin/env python3
"""Writes a large synthetic Squish find area for the benchmarks.

usage: make_squish.py BASE MESSAGES REQUESTS TERM

Writes BASE.sqd and BASE.sqi: MESSAGES echomail messages, of which REQUESTS,
spread evenly over the area, are addressed to AllFix with TERM as their
subject (not received, not local); the others are ordinary messages to All.
Frames tile the file, the chain and the index agree, and the index hashes
follow the recipient names, as a tosser leaves a base. Output is
deterministic.
"""
import struct
import sys

FRAME_ID = 0xAFAE4453
BASE_SIZE, FRAME_SIZE, HDR_SIZE = 256, 28, 238
ATTR_LOCAL, ATTR_UID = 0x0100, 0x00020000
WRITTEN = (0x586F, 0x6DAF)  # 15 Mar 2024 13:45:30
FTS_DATE = b"15 Mar 24  13:45:30"
TEXT = b"A line of an ordinary message text, as users write them.\r" * 4


def name_hash(name):
    h = 0
    for c in name[:36]:
        if 0x41 <= c <= 0x5A:
            c += 0x20
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h |= (g >> 24) | g
    return h & 0x7FFFFFFF


def field(text, size):
    return text[:size - 1].ljust(size, b"\0")


def message_header(umsgid, request, term):
    attr = ATTR_UID | (0 if request else ATTR_LOCAL)
    frm, to = (b"Bench User", b"AllFix") if request else (b"Joe User", b"All")
    subj = term if request else b"util modem"
    return (struct.pack("<I", attr) + field(frm, 36) + field(to, 36) + field(subj, 72)
            + struct.pack("<4H4H", 2, 280, 5, 0, 2, 280, 100, 0)
            + struct.pack("<HHHH", *WRITTEN, *WRITTEN) + struct.pack("<hI", 0, 0)
            + b"\0" * 36 + struct.pack("<I", umsgid) + field(FTS_DATE, 20)), to


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: make_squish.py BASE MESSAGES REQUESTS TERM")
    base, count, requests, term = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    at = {count * (k + 1) // (requests + 1) for k in range(requests)}
    ctrl = b"\x01PID: Bench 1.0\0"
    frames, index, ofs = [], [], BASE_SIZE
    for n in range(1, count + 1):
        request = n in at
        hdr, to = message_header(n, request, term.encode())
        text = (b"Please look for " + term.encode() + b"\r" if request else TEXT) + b"\0"
        body = hdr + ctrl + text
        prev = ofs - FRAME_SIZE - len(frames[-1][1]) if frames else 0
        nxt = ofs + FRAME_SIZE + len(body) if n < count else 0
        frames.append((struct.pack("<IIIIIIHH", FRAME_ID, nxt, prev, len(body), len(body),
                                   len(ctrl), 0, 0), body))
        index.append(struct.pack("<III", ofs, n, name_hash(to)))
        ofs += FRAME_SIZE + len(body)
    last = ofs - FRAME_SIZE - len(frames[-1][1]) if frames else 0
    head = bytearray(BASE_SIZE)
    struct.pack_into("<HHIIIII", head, 0, BASE_SIZE, 0, count, count, 0, 0, count + 1)
    name = base.encode()[:79]
    head[24:24 + len(name)] = name
    struct.pack_into("<IIIII", head, 104, BASE_SIZE if count else 0, last, 0, 0, ofs)
    struct.pack_into("<H", head, 130, FRAME_SIZE)
    with open(base + ".sqd", "wb") as f:
        f.write(head)
        for fh, body in frames:
            f.write(fh)
            f.write(body)
    with open(base + ".sqi", "wb") as f:
        f.write(b"".join(index))


if __name__ == "__main__":
    main()
