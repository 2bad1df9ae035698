#!/usr/bin/env python3
"""Sets how hard PDFium deflates the streams it compresses on save (those that have no filter).

PDFium compresses at zlib's default level, 6. zlib picks a level's parameters from a table of ten
entries, {good_length, max_lazy, nice_length, max_chain, function} (2-byte fields and a 4-byte function
table index in wasm32), which sits in the module's data. Copying the entry of another level over the one of
level 6 makes the default level behave as that level; nothing else in zlib depends on the level but the
two informational level bits of the stream header. The table must be found exactly once.

usage: set_deflate_level.py <in.wasm> <out.wasm> <level 0-9>
"""
import os
import struct
import sys

# zlib's parameters per level: good_length, max_lazy, nice_length, max_chain.
PARAMETERS = [(0, 0, 0, 0), (4, 4, 8, 4), (4, 5, 16, 8), (4, 6, 32, 32), (4, 4, 16, 16), (8, 16, 32, 32),
              (8, 16, 128, 128), (8, 32, 128, 256), (32, 128, 258, 1024), (32, 258, 258, 4096)]
ENTRY = 12
DEFAULT_LEVEL = 6


def fail(message):
    sys.exit("set_deflate_level: " + message)


def find_table(data):
    first = struct.pack("<4H", *PARAMETERS[0])
    found = []
    at = data.find(first)
    while at >= 0:
        if all(data[at + ENTRY * level:at + ENTRY * level + 8] == struct.pack("<4H", *PARAMETERS[level])
               for level in range(len(PARAMETERS))):
            found.append(at)
        at = data.find(first, at + 1)
    if len(found) != 1:
        fail(f"zlib's configuration table found {len(found)} times in the module, wanted once")
    return found[0]


def main():
    source, target, level = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if not 0 <= level < len(PARAMETERS):
        fail(f"no level {level}")
    data = bytearray(open(source, "rb").read())
    table = find_table(data)
    chosen = data[table + ENTRY * level:table + ENTRY * (level + 1)]
    data[table + ENTRY * DEFAULT_LEVEL:table + ENTRY * (DEFAULT_LEVEL + 1)] = chosen
    with open(target + ".tmp", "wb") as out:
        out.write(data)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
