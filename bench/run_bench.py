#!/usr/bin/env python3
"""Every corpus in one run: MergePDFs of TevraFascilo.dll (first call of a process and warm calls after it)
against `mutool merge` and `qpdf --empty --pages` on the same files, the ratios, the blocks the PDFium library
hands to its write callback, and memory against the largest input and the output; for the x86_64 twin under
wine64 and, where emulation allows, the i686 product (its ratios mean little under emulation).

A benchmark, not a test: the figures depend on the machine. Ratios are taken pair by pair (each MergePDFs
process next to one run of each peer) and the median of the pairs is printed. The peers are timed as whole
processes; MergePDFs inside its process, as a client sees the call.

usage: run_bench.py [--runs N] [--warm N] [--runs-x86 N] [--no-x86] [--dlls-x64 DIR] [--dlls-x86 DIR]
                    [--before-x64 DIR] [--before-x86 DIR] [--sets NAME...]
--dlls-* take the DLLs from another folder (for example a copy of an older build's bin/) instead of the build's.
--before-* add the DLLs of another folder as "before": each run then makes one MergePDFs process of each, in
turn with the peers, so that before and after are compared pair by pair too.
"""
import argparse
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
from corpora import (many_small_documents_set, newsletter_set, page_count, real_size_newsletter_set,  # noqa: E402
                     small_documents_set)

COMPILERS = {"x64": "x86_64-w64-mingw32-g++-posix", "x86": "i686-w64-mingw32-g++-posix"}
MIB = 2 ** 20


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


def timed(argv):
    start = time.perf_counter()
    result = run(argv)
    return time.perf_counter() - start, result.stdout


def figures(stdout):
    """The harness's "name value..." lines as a dict of lists of their value lists."""
    found = {}
    for line in stdout.splitlines():
        parts = line.split()
        if parts:
            found.setdefault(parts[0], []).append(parts[1:])
    return found


def copy_dlls(source_folder, target):
    target.mkdir()
    for dll in ("TevraFascilo.dll", "pdfium_x86.dll"):
        source = source_folder / dll
        if not source.exists():
            sys.exit(f"{source} is missing")
        shutil.copy(source, target)


class Arch:
    def __init__(self, name, build, dlls, before, work):
        self.name, self.build, self.work = name, build, work
        self.bin = work / f"bin-{name}"
        copy_dlls(dlls or build / "bin", self.bin)
        self.before_bin = None
        if before:
            self.before_bin = work / f"bin-{name}-before"
            copy_dlls(before, self.before_bin)
        generated = build / "comclass" / "generated"
        self.com_exe = self.bin / "mergepdfs_bench.exe"
        run([COMPILERS[name], "-std=c++20", "-O2", "-static", "-municode", "-I", str(generated),
             str(ROOT / "bench" / "merge" / "mergepdfs_bench.cpp"), "-o", str(self.com_exe),
             "-loleaut32", "-lole32", "-luuid"])
        if self.before_bin:
            # Beside its own DLLs: the folder of the program comes first when PDFium is loaded by name.
            shutil.copy(self.com_exe, self.before_bin)
        self.block_exe = self.bin / "merge_bench.exe"
        run([COMPILERS[name], "-std=c++20", "-O2", "-static", "-I", str(ROOT),
             str(ROOT / "bench" / "pdfium" / "merge_bench.cpp"),
             str(ROOT / "tests" / "pdfium" / "PdfiumLibrary.cpp"), "-o", str(self.block_exe)])
        self.wine = [str(ROOT / "scripts" / "wine-run.sh"), str(build), name]
        self.session = [str(ROOT / "scripts" / "wine-session.sh")]

    def __enter__(self):
        run(self.session + ["start", str(self.build), self.name])
        return self

    def __exit__(self, *_):
        subprocess.run(self.session + ["stop", str(self.build), self.name], capture_output=True)

    def merge_process(self, warm, output, inputs, dlls=None):
        """Runs one MergePDFs process. At each of its checkpoints the process waits while its resident memory
        (VmRSS) and peak (VmHWM) are read: wine-run.sh and Wine's loader exec in place, so the process started
        here is the Windows process itself (under qemu for x86, the emulator that holds it)."""
        dlls = dlls or self.bin
        argv = self.wine + [str(dlls / self.com_exe.name), str(dlls), str(warm), str(output)] + [str(f) for f in inputs]
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        lines = []
        for line in process.stdout:
            lines.append(line)
            parts = line.split()
            if parts[:1] == ["checkpoint"]:
                status = pathlib.Path(f"/proc/{process.pid}/status").read_text()
                kib = {key: int(value.split()[0]) * 1024 for key, value in
                       (entry.split(":", 1) for entry in status.splitlines() if entry.startswith(("VmRSS", "VmHWM")))}
                lines.append(f"memory_{parts[1]} {kib['VmRSS']} {kib['VmHWM']}\n")
                process.stdin.write("\n")
                process.stdin.flush()
        process.stdin.close()
        error = process.stderr.read()
        if process.wait() != 0:
            sys.exit(f"{' '.join(argv)} failed:\n{error}")
        return figures("".join(lines))

    def blocks(self, output, inputs):
        return figures(run(self.wine + [str(self.block_exe), str(output)] + [str(f) for f in inputs]).stdout)


def bench_corpus(arch, name, files, runs, warm):
    out = arch.work / f"out-{arch.name}"
    out.mkdir(exist_ok=True)
    largest = max(f.stat().st_size for f in files)
    first, warm_times, mutool, qpdf, memory = [], [], [], [], []
    before_first, before_warm = [], []
    for _ in range(runs):
        if arch.before_bin:
            result = arch.merge_process(warm, out / "before.pdf", files, arch.before_bin)
            before_first.append(float(result["first_ms"][0][0]) / 1000)
            before_warm.append(statistics.median(float(v[0]) for v in result["warm_ms"]) / 1000)
        result = arch.merge_process(warm, out / "mergepdfs.pdf", files)
        first.append(float(result["first_ms"][0][0]) / 1000)
        warm_times.append(statistics.median(float(v[0]) for v in result["warm_ms"]) / 1000)
        memory.append((int(result["memory_before"][0][0]), int(result["memory_first"][0][1]),
                       int(result["memory_all"][0][1])))
        mutool.append(timed(["mutool", "merge", "-o", str(out / "mutool.pdf")] + [str(f) for f in files])[0])
        qpdf.append(timed(["qpdf", "--empty", "--pages"] + [str(f) for f in files] + ["--", str(out / "qpdf.pdf")])[0])
    blocks = arch.blocks(out / "blocks.pdf", files)

    def ratio(a, b):
        return statistics.median(x / y for x, y in zip(a, b))

    median = statistics.median
    print(f"{name} [{arch.name}]: {len(files)} files, {sum(f.stat().st_size for f in files) / MIB:.1f} MiB, "
          f"{sum(page_count(f) for f in files)} pages; medians of {runs} paired runs, {warm} warm calls each")
    print(f"  {'':29} {'seconds':>8} {'/ mutool':>9} {'/ qpdf':>7} {'/ before':>9}")
    rows = [("MergePDFs warm", warm_times, before_warm), ("MergePDFs first call", first, before_first)]
    if arch.before_bin:
        rows += [("MergePDFs warm, before", before_warm, None), ("MergePDFs first call, before", before_first, None)]
    for label, times, before in rows:
        against = f"{ratio(times, before):9.2f}" if before else ""
        print(f"  {label:29} {median(times):8.3f} {ratio(times, mutool):9.2f} {ratio(times, qpdf):7.2f} {against}")
    print(f"  {'mutool merge':29} {median(mutool):8.3f}")
    print(f"  {'qpdf --empty --pages':29} {median(qpdf):8.3f}")
    count, smallest, biggest, written = (int(blocks[k][0][0]) for k in ("blocks", "block_smallest", "block_largest",
                                                                         "bytes"))
    print(f"  blocks written: {count}, {smallest} to {biggest} bytes, {written / MIB:.2f} MiB in all")
    output = (out / "mergepdfs.pdf").stat().st_size
    pages_ok = page_count(out / "mergepdfs.pdf") == page_count(out / "mutool.pdf")
    check = subprocess.run(["qpdf", "--check", str(out / "mergepdfs.pdf")], capture_output=True).returncode == 0
    print(f"  output {output / MIB:.2f} MiB (mutool {(out / 'mutool.pdf').stat().st_size / MIB:.2f}, qpdf "
          f"{(out / 'qpdf.pdf').stat().st_size / MIB:.2f}); pages {'as mutool' if pages_ok else 'DIFFER'}; "
          f"qpdf --check {'passed' if check else 'FAILED'}")
    # The kernel's resident figures of the Wine process (VmRSS, VmHWM): a peak that is one.
    before = median(m[0] for m in memory)
    peak_first = median(m[1] for m in memory)
    peak_all = median(m[2] for m in memory)
    print(f"  resident memory: {before / MIB:.1f} MiB before the first call; peak {peak_first / MIB:.1f} MiB "
          f"(+{(peak_first - before) / MIB:.1f}) through it, {peak_all / MIB:.1f} MiB (+{(peak_all - before) / MIB:.1f}) "
          f"through the warm calls; largest input {largest / MIB:.2f} MiB + output {output / MIB:.2f} MiB = "
          f"{(largest + output) / MIB:.2f} MiB; sum of inputs {sum(f.stat().st_size for f in files) / MIB:.1f} MiB\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5, help="processes per corpus on x64")
    parser.add_argument("--warm", type=int, default=5, help="warm calls per process")
    parser.add_argument("--runs-x86", type=int, default=3)
    parser.add_argument("--no-x86", action="store_true")
    parser.add_argument("--dlls-x64", type=pathlib.Path)
    parser.add_argument("--dlls-x86", type=pathlib.Path)
    parser.add_argument("--before-x64", type=pathlib.Path)
    parser.add_argument("--before-x86", type=pathlib.Path)
    parser.add_argument("--sets", nargs="+", metavar="NAME", help="only these sets, by their printed names")
    args = parser.parse_args()

    archs = [("x64", args.runs, args.warm, args.dlls_x64, args.before_x64)]
    if not args.no_x86:
        archs.append(("x86", args.runs_x86, max(1, args.warm // 2), args.dlls_x86, args.before_x86))
    with tempfile.TemporaryDirectory(dir=ROOT / "build") as work:
        work = pathlib.Path(work)
        corpora = {"newsletter-like set": newsletter_set(work),
                   "real-size newsletters": real_size_newsletter_set(work),
                   "small real documents": small_documents_set(work),
                   "many small documents": many_small_documents_set(work)}
        if args.sets:
            corpora = {name: files for name, files in corpora.items() if name in args.sets}
        for name, runs, warm, dlls, before in archs:
            with Arch(name, ROOT / "build" / name, dlls, before, work) as arch:
                for corpus, files in corpora.items():
                    bench_corpus(arch, corpus, files, runs, warm)
    return 0


if __name__ == "__main__":
    sys.exit(main())
