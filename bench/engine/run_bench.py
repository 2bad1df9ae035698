#!/usr/bin/env python3
"""Merges three sets of PDFs through the merge engine (one Windows process under Wine, write-through output
as the component writes it) and through `mutool merge` and `qpdf --empty --pages`, and prints times, ratios,
output sizes and peak memory. A benchmark, not a test: the figures depend on the machine.

Sets: (a) 20 copies of a 1 MB, 15-page document (real text pages plus photographic image pages),
(b) 50 text PDFs of 20 pages each, (c) mixed real documents. The write-through cost is estimated by running
the engine once more with its output on a tmpfs, where a synchronous write costs nothing extra.

usage: run_bench.py [--build DIR] [--runs N]
"""
import argparse
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "fixtures"))
sys.path.insert(0, str(ROOT / "bench"))
from corpora import REAL_PDFS, make_big_document  # noqa: E402
from make_fixtures import text_pdf  # noqa: E402

LIBS = ["-lfasciler_engine", "-lfasciler_runtime", "-loleaut32", "-lole32", "-luuid", "-luser32", "-lgdi32",
        "-lcomctl32", "-lpsapi"]


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


def timed_peak(argv):
    """Wall time and the peak resident set of the process tree's largest member, in bytes."""
    start = time.perf_counter()
    result = run(["/usr/bin/time", "-f", "maxrss_kb=%M"] + argv)
    elapsed = time.perf_counter() - start
    peak = int(re.search(r"maxrss_kb=(\d+)", result.stderr).group(1)) * 1024
    return elapsed, peak, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build" / "x64"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    dll = build / "bin" / "pdfium_x86.dll"
    for needed in (dll, build / "engine" / "libfasciler_engine.a"):
        if not needed.exists():
            sys.exit(f"{needed} is missing: build the x64 configuration (pdfium_x86 and fasciler_engine) first")

    with tempfile.TemporaryDirectory(dir=build) as work, tempfile.TemporaryDirectory(dir="/dev/shm") as shm:
        work, shm = pathlib.Path(work), pathlib.Path(shm)
        exe = work / "engine_bench.exe"
        run(["x86_64-w64-mingw32-g++-posix", "-std=c++20", "-O2", "-static", "-municode", "-I", str(ROOT),
             "-DUNICODE", "-D_UNICODE", "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX",
             str(ROOT / "bench" / "engine" / "engine_bench.cpp"), "-o", str(exe),
             "-L", str(build / "engine"), "-L", str(build / "runtime")] + LIBS)
        shutil.copy(dll, work)

        big = make_big_document(work)
        sets = {}
        sets["a: 20 x 1 MB, 15 pages"] = []
        for i in range(20):
            shutil.copy(big, work / f"a{i:02d}.pdf")
            sets["a: 20 x 1 MB, 15 pages"].append(work / f"a{i:02d}.pdf")
        sets["b: 50 x text, 20 pages"] = []
        for i in range(50):
            path = work / f"b{i:02d}.pdf"
            path.write_bytes(text_pdf([f"T{i}P{p}" for p in range(1, 21)]))
            sets["b: 50 x text, 20 pages"].append(path)
        mixed = [pathlib.Path(p) for p in REAL_PDFS] + [big]
        sets["c: mixed real documents"] = [shutil.copy(p, work / f"c{i}_{p.name}") for i, p in enumerate(mixed * 2)]
        sets["c: mixed real documents"] = [pathlib.Path(p) for p in sets["c: mixed real documents"]]

        wine = [str(ROOT / "scripts" / "wine-run.sh"), str(build), "x64"]
        session = [str(ROOT / "scripts" / "wine-session.sh")]
        run(session + ["start", str(build), "x64"])
        try:
            base_out = work / "baseline.pdf"
            _, base_peak, _ = timed_peak(wine + [str(exe), str(base_out), str(sets["b: 50 x text, 20 pages"][0]),
                                                 str(sets["b: 50 x text, 20 pages"][1])])
            print(f"engine process with a trivial merge (fixed overhead): peak {base_peak / 2**20:.1f} MiB\n")
            header = f"{'set':26} {'tool':22} {'median s':>9} {'ratio':>6} {'output MiB':>11} {'peak MiB':>9}"
            for name, files in sets.items():
                inputs = [str(f) for f in files]
                largest = max(f.stat().st_size for f in files)
                print(f"{name}: {len(files)} files, {sum(f.stat().st_size for f in files) / 2**20:.1f} MiB in, "
                      f"largest {largest / 2**20:.2f} MiB")
                print(header)
                rows = {}
                for tool in ("engine", "engine, output on tmpfs", "mutool merge", "qpdf --empty --pages"):
                    out = (shm if "tmpfs" in tool else work) / f"out_{tool.split()[0]}.pdf"
                    times, peak, merge_ms = [], 0, []
                    for _ in range(args.runs):
                        if tool.startswith("engine"):
                            argv = wine + [str(exe), str(out)] + inputs
                        elif tool == "mutool merge":
                            argv = ["mutool", "merge", "-o", str(out)] + inputs
                        else:
                            argv = ["qpdf", "--empty", "--pages"] + inputs + ["--", str(out)]
                        elapsed, run_peak, stdout = timed_peak(argv)
                        times.append(elapsed)
                        peak = max(peak, run_peak)
                        found = re.search(r"merge_ms=([\d.]+)", stdout)
                        if found:
                            merge_ms.append(float(found.group(1)) / 1000)
                    rows[tool] = (statistics.median(merge_ms or times), peak, out.stat().st_size,
                                  statistics.median(times))
                fastest_peer = min(rows["mutool merge"][0], rows["qpdf --empty --pages"][0])
                for tool, (seconds, peak, size, process) in rows.items():
                    extra = f"   (whole process {process:.2f} s)" if tool.startswith("engine") else ""
                    print(f"{'':26} {tool:22} {seconds:9.3f} {seconds / fastest_peer:6.2f} {size / 2**20:11.2f} "
                          f"{peak / 2**20:9.1f}{extra}")
                engine_peak, engine_out = rows["engine"][1], rows["engine"][2]
                budget = largest + engine_out + base_peak
                print(f"{'':26} memory budget (largest input + output + fixed overhead) {budget / 2**20:.1f} MiB: "
                      f"engine {'within' if engine_peak <= budget else 'OVER'}")
                print(f"{'':26} write-through cost: {rows['engine'][0] - rows['engine, output on tmpfs'][0]:+.3f} s\n")
        finally:
            run(session + ["stop", str(build), "x64"])


if __name__ == "__main__":
    main()
