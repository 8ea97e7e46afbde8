#!/usr/bin/env python3
"""Dates the records of a generated file base for the /NFA benchmark.

usage: date_filebase.py SOURCE TARGET DAYS REFERENCE

For every area directory Fnnnn of SOURCE, writes TARGET/Fnnnn/FILES.DAT, a
copy of SOURCE's with the upload (and file) dates of its records spread
evenly over the DAYS days before REFERENCE (seconds since 1970 UTC), in
local time, so that one day's worth is a DAYS-th of the records; FILES.DMP
is linked from SOURCE. Output is deterministic for one zone.
"""
import os
import struct
import sys
import time


def dos_stamp(t):
    tm = time.localtime(t)
    date = ((tm.tm_year - 1980) << 9) | (tm.tm_mon << 5) | tm.tm_mday
    clock = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec // 2)
    return struct.pack("<HH", date, clock)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    source, target, days, reference = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    span = days * 86400
    index = 0
    for name in sorted(os.listdir(source)):
        if not (name.startswith("F") and name[1:].isdigit()):
            continue
        data = bytearray(open(os.path.join(source, name, "FILES.DAT"), "rb").read())
        size = data[13] or 64 if data else 64
        stamp_at = 32 if size == 68 else 30
        file_at = 28 if size == 68 else 26
        for at in range(0, len(data) - size + 1, size):
            stamp = dos_stamp(reference - (index * 7919) % span)
            data[at + stamp_at:at + stamp_at + 4] = stamp
            data[at + file_at:at + file_at + 4] = stamp
            index += 1
        os.makedirs(os.path.join(target, name), exist_ok=True)
        open(os.path.join(target, name, "FILES.DAT"), "wb").write(data)
        dump = os.path.join(target, name, "FILES.DMP")
        if not os.path.lexists(dump):
            os.symlink(os.path.abspath(os.path.join(source, name, "FILES.DMP")), dump)


if __name__ == "__main__":
    main()
