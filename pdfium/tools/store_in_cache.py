#!/usr/bin/env python3
"""Stores a finished pdfium_x86.dll and its notices in the build cache, whole or not at all, and prunes
the oldest entries of the same architecture (each is some 10-15 MB; edits to the bridge leave old ones).

usage: store_in_cache.py <cache-root> <arch> <key> <file>...
"""
import pathlib
import shutil
import sys

KEEP_PER_ARCH = 4


def main():
    root, arch, key = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    files = [pathlib.Path(f) for f in sys.argv[4:]]
    target = root / f"{arch}-{key}"
    partial = root / f"{arch}-{key}.partial"
    shutil.rmtree(partial, ignore_errors=True)
    partial.mkdir(parents=True)
    for f in files:
        shutil.copy2(f, partial / f.name)
    shutil.rmtree(target, ignore_errors=True)
    partial.rename(target)
    entries = sorted((p for p in root.glob(f"{arch}-*") if p.is_dir() and not p.name.endswith(".partial")),
                     key=lambda p: p.stat().st_mtime, reverse=True)
    for old in entries[KEEP_PER_ARCH:]:
        shutil.rmtree(old, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
