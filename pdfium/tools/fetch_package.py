#!/usr/bin/env python3
"""Fetches the pinned WebAssembly PDFium package with npm and unpacks it.

Refuses a tarball whose sha512 differs from the integrity recorded for the pin:
the DLL is only ever built from the exact bytes that were reviewed.

usage: fetch_package.py <package@version> <sha512-integrity> <out-dir>
Writes <out-dir>/pdfium.wasm and the licence files the package ships.
"""
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

SHIPPED_FILES = {
    "package/dist/pdfium.wasm": "pdfium.wasm",
    "package/LICENSE": "LICENSE",
    "package/LICENSE.pdfium": "LICENSE.pdfium",
}


def integrity_of(path):
    digest = hashlib.sha512()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return "sha512-" + base64.b64encode(digest.digest()).decode("ascii")


def main():
    spec, integrity, out_dir = sys.argv[1:4]
    if all(os.path.exists(os.path.join(out_dir, name)) for name in SHIPPED_FILES.values()):
        return 0
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=out_dir) as work:
        subprocess.run(["npm", "pack", spec, "--silent", "--pack-destination", work],
                       check=True, stdout=subprocess.DEVNULL)
        tarballs = [n for n in os.listdir(work) if n.endswith(".tgz")]
        if len(tarballs) != 1:
            sys.exit(f"npm pack of {spec} produced {tarballs}")
        tarball = os.path.join(work, tarballs[0])
        actual = integrity_of(tarball)
        if actual != integrity:
            sys.exit(f"{spec}: integrity mismatch\n  expected {integrity}\n  got      {actual}")
        staged = os.path.join(work, "staged")
        os.mkdir(staged)
        with tarfile.open(tarball) as tar:
            for member, name in SHIPPED_FILES.items():
                source = tar.extractfile(member)
                if source is None:
                    sys.exit(f"{spec}: {member} is missing")
                with open(os.path.join(staged, name), "wb") as target:
                    shutil.copyfileobj(source, target)
        # Each file lands whole; a concurrent build writing the same bytes is harmless.
        os.makedirs(out_dir, exist_ok=True)
        for name in SHIPPED_FILES.values():
            os.replace(os.path.join(staged, name), os.path.join(out_dir, name))
    if not all(os.path.exists(os.path.join(out_dir, name)) for name in SHIPPED_FILES.values()):
        sys.exit(f"{out_dir} is incomplete; remove it and build again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
