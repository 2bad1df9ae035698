#!/usr/bin/env python3
"""Merges one set of real PDFs through pdfium_x86.dll (under Wine), through qpdf and through mutool merge,
and prints the times and ratios. A benchmark, not a test: the figures depend on the machine.

usage: run_bench.py [--build DIR] [--arch x64|x86] [--copies N] [--runs N] [input.pdf ...]
Without inputs it merges copies of the PDF manuals that Debian installs under /usr/share/doc.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_INPUTS = ["/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                  "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"]
COMPILERS = {"x64": "x86_64-w64-mingw32-g++-posix", "x86": "i686-w64-mingw32-g++-posix"}


def timed(argv, **kwargs):
    start = time.perf_counter()
    result = subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)
    return time.perf_counter() - start, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build" / "x64"))
    parser.add_argument("--arch", default="x64", choices=COMPILERS)
    parser.add_argument("--copies", type=int, default=10, help="how often the input list is repeated")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("inputs", nargs="*")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    inputs = [pathlib.Path(p) for p in (args.inputs or [p for p in DEFAULT_INPUTS if os.path.exists(p)])]
    if not inputs:
        sys.exit("no input PDFs: pass some on the command line")
    dll = build / "bin" / "pdfium_x86.dll"
    if not dll.exists():
        sys.exit(f"{dll} is missing: build the {args.arch} preset first")

    with tempfile.TemporaryDirectory(dir=build) as work:
        work = pathlib.Path(work)
        exe = work / "merge_bench.exe"
        subprocess.run([COMPILERS[args.arch], "-std=c++20", "-O2", "-static", "-I", str(ROOT),
                        str(ROOT / "bench" / "pdfium" / "merge_bench.cpp"),
                        str(ROOT / "tests" / "pdfium" / "PdfiumLibrary.cpp"), "-o", str(exe)], check=True)
        shutil.copy(dll, work)
        files = []
        for copy in range(args.copies):
            for source in inputs:
                target = work / f"in{copy:03d}_{source.name}"
                shutil.copy(source, target)
                files.append(str(target))
        wine = [str(ROOT / "scripts" / "wine-run.sh"), str(build), args.arch]
        session = [str(ROOT / "scripts" / "wine-session.sh")]
        # A persistent wineserver, as the tests have: each run then pays process start-up only.
        subprocess.run(session + ["start", str(build), args.arch], check=True, capture_output=True)
        try:
            return run_all(args, work, exe, wine, files)
        finally:
            subprocess.run(session + ["stop", str(build), args.arch], capture_output=True)


def run_all(args, work, exe, wine, files):
    timed(wine + [str(exe), str(work / "warmup.pdf")] + files[:1])
    results = {name: [] for name in ("dll first call (instantiate)", "dll (in-process merge)",
                                     "dll (whole run under Wine)", "qpdf", "mutool merge")}
    pages = None
    for _ in range(args.runs):
        seconds, out = timed(wine + [str(exe), str(work / "dll.pdf")] + files)
        figures = dict(line.split() for line in out.split("\n") if line.strip())
        results["dll first call (instantiate)"].append(float(figures["init_ms"]) / 1000)
        results["dll (in-process merge)"].append(float(figures["merge_ms"]) / 1000)
        results["dll (whole run under Wine)"].append(seconds)
        pages = figures["pages"]
        results["qpdf"].append(timed(["qpdf", "--empty", "--pages"] + files + ["--", str(work / "qpdf.pdf")])[0])
        results["mutool merge"].append(timed(["mutool", "merge", "-o", str(work / "mutool.pdf")] + files)[0])
    check = subprocess.run(["qpdf", "--check", str(work / "dll.pdf")], capture_output=True, text=True)

    print(f"{len(files)} files, {pages} pages merged; median of {args.runs} runs ({args.arch})")
    medians = {name: statistics.median(times) for name, times in results.items()}
    for name, seconds in medians.items():
        print(f"  {name:30s} {seconds:7.3f} s")
    for name in ("dll (in-process merge)", "dll (whole run under Wine)"):
        for peer in ("qpdf", "mutool merge"):
            print(f"  {name} / {peer}: {medians[name] / medians[peer]:.2f}")
    print("  qpdf --check of the DLL's output:", "passed" if check.returncode == 0 else "FAILED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
