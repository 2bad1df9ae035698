#!/usr/bin/env python3
"""Measures how long each call into pdfium_x86.dll takes for the bytes it was handed, on legitimate PDFs, for
the x64 build (under wine64) and the x86 build (32-bit Wine under emulation), so that a per-call time bound
of the form floor + rate x MB can be sized. A benchmark, not a test: the figures depend on the machine.

Sets merged, each --runs times (the slowest call of each kind is what counts):
  newsletter    the bench corpora's 20 newsletter-like documents of about 1 MB
  small         the bench corpora's small real documents (73 pages in pieces of one to four)
  many-small    the same cut, 800 pages
  real:<name>   each of the largest real PDFs found under /usr/share/doc and /usr/share/R, alone
  manuals       all those real PDFs in one merge (x64: three times over)
  big-merge     copies of the newsletter: --big-copies-x64 (default 250, ~250 MB of output) and
                --big-copies-x86 (default 130: the 32-bit process has about 490 MiB of address space)

MB is 2^20 bytes. The bytes of a call: FPDF_LoadMemDocument the input's size; FPDF_GetPageCount,
FPDF_ImportPages and FPDF_CloseDocument the source document's; FPDF_SaveAsCopy the bytes it wrote.

usage: call_times.py [--arch x64 x86] [--runs 3] [--work DIR] [--dll-x64 P] [--dll-x86 P] [--floor S]
                     [--sets NAME ...] [--raw FILE]
Each architecture runs in its own Wine prefix under <work>/<arch>, with its own copy of the DLL, so the
build folders' prefixes and sessions are left alone.
"""
import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
import corpora  # noqa: E402

COMPILERS = {"x64": "x86_64-w64-mingw32-g++-posix", "x86": "i686-w64-mingw32-g++-posix"}
REAL_PDF_FOLDERS = ["/usr/share/doc", "/usr/share/R"]
MB = 1 << 20
SMALL = 256 << 10
KINDS = ["init", "create", "load", "count", "import", "close", "save", "close_merged"]
MARGIN = 20


def windows_path(path):
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def largest_real_pdfs(limit):
    found = {}
    for folder in REAL_PDF_FOLDERS:
        for path in pathlib.Path(folder).rglob("*.pdf"):
            if path.is_file() and not path.is_symlink() and path.stat().st_size >= 500_000:
                # The same manual is sometimes installed twice under two names.
                found.setdefault((path.stat().st_size, path.read_bytes()[-64:]), path)
    return sorted(found.values(), key=lambda p: p.stat().st_size, reverse=True)[:limit]


def make_sets(work, args):
    """name -> {arch: [files]}; the documents are made once and shared by both architectures."""
    sets = {}
    wanted = set(args.sets) if args.sets else None

    def want(name):
        return wanted is None or name in wanted or (name.startswith("real:") and "real" in wanted)

    folder = work / "sets"
    if want("newsletter") or want("big-merge"):
        news = _made(folder / "newsletter", corpora.newsletter_set)
        if want("newsletter"):
            sets["newsletter"] = {arch: news for arch in COMPILERS}
        if want("big-merge"):
            one = news[0]
            sets["big-merge"] = {"x64": [one] * args.big_copies_x64, "x86": [one] * args.big_copies_x86}
    if want("small"):
        small = _made(folder / "small", corpora.small_documents_set)
        sets["small"] = {arch: small for arch in COMPILERS}
    if want("many-small"):
        many = _made(folder / "many-small", lambda f: corpora.small_documents_set(f, 800))
        sets["many-small"] = {arch: many for arch in COMPILERS}
    real = largest_real_pdfs(args.real_limit)
    for path in real:
        name = f"real:{path.name}"
        if want(name):
            sets[name] = {arch: [path] for arch in COMPILERS}
    if want("manuals") and real:
        sets["manuals"] = {"x64": real * 3, "x86": real}
    return sets


def _made(folder, make):
    """The files `make(folder)` returns, made once: a later run with the same --work reuses them."""
    listing = folder / "set.json"
    if listing.exists():
        return [pathlib.Path(p) for p in json.loads(listing.read_text())]
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    files = make(folder)
    listing.write_text(json.dumps([str(f) for f in files]))
    return files


def run_set(arch, prefix_dir, exe, dll, files, output):
    """One merge of `files`; a list of (kind, bytes, ms)."""
    listing = prefix_dir / "inputs.txt"
    listing.write_text("".join(windows_path(f) + "\n" for f in files))
    command = [str(ROOT / "scripts" / "wine-run.sh"), str(prefix_dir), arch, str(exe), windows_path(dll),
               windows_path(output), windows_path(listing)]
    result = subprocess.run(command, capture_output=True, text=True, timeout=3600)
    output.unlink(missing_ok=True)
    if result.returncode != 0:
        raise RuntimeError(f"{arch}: exit {result.returncode}: {result.stderr.strip()[-2000:]}")
    calls = []
    for line in result.stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0] in KINDS:
            calls.append((fields[0], int(fields[1]), float(fields[2])))
    return calls


def summarise(calls):
    """kind -> figures over calls given as dicts with kind, bytes, ms, set."""
    table = {}
    for kind in KINDS:
        mine = [c for c in calls if c["kind"] == kind]
        if not mine:
            continue
        large = [c for c in mine if c["bytes"] >= SMALL]
        small = [c for c in mine if c["bytes"] < SMALL]
        worst_rate = max(large, key=lambda c: c["ms"] / (c["bytes"] / MB), default=None)
        table[kind] = {
            "count": len(mine),
            "largest": max(c["bytes"] for c in mine),
            "slowest": max(mine, key=lambda c: c["ms"]),
            "worst_rate": worst_rate,
            "slowest_small": max(small, key=lambda c: c["ms"], default=None),
        }
    return table


def print_table(arch, table):
    print(f"\n{arch}: per call kind (MB = 2^20 bytes; rate over calls of >= 256 KiB)")
    print(f"  {'kind':13s} {'count':>6s} {'largest MB':>10s} {'slowest ms':>10s} {'(its MB)':>8s} "
          f"{'worst ms/MB':>11s} {'(ms, MB)':>17s}  {'slowest <256K ms':>16s}  worst-rate set")
    for kind, row in table.items():
        slowest, rate, small = row["slowest"], row["worst_rate"], row["slowest_small"]
        rate_text = f"{rate['ms'] / (rate['bytes'] / MB):11.1f} ({rate['ms']:7.1f}, {rate['bytes'] / MB:6.2f})" \
            if rate else f"{'-':>11s} {'':17s}"
        small_text = f"{small['ms']:.1f}" if small else "-"
        print(f"  {kind:13s} {row['count']:6d} {row['largest'] / MB:10.2f} {slowest['ms']:10.1f} "
              f"{slowest['bytes'] / MB:8.2f} {rate_text}  {small_text:>16s}  "
              f"{rate['set'] if rate else ''}")


def needed_rate(calls, floor_s, kinds):
    """The least rate (ms per MB) with which floor + rate x MB >= MARGIN x every measured call of `kinds`."""
    need, worst = 0.0, None
    floor_ms = floor_s * 1000
    for c in calls:
        if c["kind"] not in kinds:
            continue
        shortfall = MARGIN * c["ms"] - floor_ms
        if shortfall <= 0:
            continue
        if c["bytes"] == 0:
            return f"none: a call handed no bytes took {c['ms']:.1f} ms ({c['kind']})"
        rate = shortfall / (c["bytes"] / MB)
        if rate > need:
            need, worst = rate, c
    if worst is None:
        return "0 (the floor alone covers every call)"
    return f"{need:.1f} ms/MB (set by {worst['kind']} of {worst['bytes'] / MB:.2f} MB in {worst['ms']:.1f} ms, " \
           f"{worst['set']})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--arch", nargs="+", default=["x64", "x86"], choices=COMPILERS)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", help="folder kept between runs (Wine prefixes, sets); default: a temporary one")
    parser.add_argument("--dll-x64", default=str(ROOT / "build" / "x64" / "bin" / "pdfium_x86.dll"))
    parser.add_argument("--dll-x86", default=str(ROOT / "build" / "x86" / "bin" / "pdfium_x86.dll"))
    parser.add_argument("--sets", nargs="*", help="names of sets to run (real = every real:<name>); default all")
    parser.add_argument("--real-limit", type=int, default=12, help="how many of the largest real PDFs")
    parser.add_argument("--big-copies-x64", type=int, default=250)
    parser.add_argument("--big-copies-x86", type=int, default=130)
    parser.add_argument("--floor", type=float, nargs="+", default=[2.0, 5.0], help="floors (s) to size a rate for")
    parser.add_argument("--raw", help="write every measured call to this JSON file")
    args = parser.parse_args()

    temporary = None if args.work else tempfile.TemporaryDirectory()
    work = pathlib.Path(args.work or temporary.name).resolve()
    work.mkdir(parents=True, exist_ok=True)
    sets = make_sets(work, args)
    if not sets:
        sys.exit("no sets to run")
    session = str(ROOT / "scripts" / "wine-session.sh")
    calls = {arch: [] for arch in args.arch}
    failures = []
    for arch in args.arch:
        prefix_dir = work / arch
        prefix_dir.mkdir(exist_ok=True)
        dll = prefix_dir / "pdfium_x86.dll"
        source = pathlib.Path(getattr(args, f"dll_{arch}"))
        if not (dll.exists() and dll.samefile(source)):
            shutil.copy(source, dll)
        exe = prefix_dir / "call_times.exe"
        subprocess.run([COMPILERS[arch], "-std=c++20", "-O2", "-static", "-I", str(ROOT),
                        str(ROOT / "bench" / "pdfium" / "call_times.cpp"),
                        str(ROOT / "tests" / "pdfium" / "PdfiumLibrary.cpp"), "-o", str(exe)], check=True)
        subprocess.run([session, "start", str(prefix_dir), arch], check=True, capture_output=True)
        try:
            for name, files_by_arch in sets.items():
                files = files_by_arch[arch]
                input_mb = sum(pathlib.Path(f).stat().st_size for f in files) / MB
                for run in range(args.runs):
                    start = time.perf_counter()
                    try:
                        measured = run_set(arch, prefix_dir, exe, dll, files, prefix_dir / "merged.pdf")
                    except (RuntimeError, subprocess.TimeoutExpired) as error:
                        failures.append(f"{arch} {name} run {run + 1}: {error}")
                        print(f"[{arch}] {name}: FAILED: {error}", file=sys.stderr, flush=True)
                        continue
                    calls[arch] += [{"kind": k, "bytes": b, "ms": ms, "set": name, "run": run + 1}
                                    for k, b, ms in measured]
                    save = next((ms for k, _, ms in measured if k == "save"), float("nan"))
                    print(f"[{arch}] {name}: {len(files)} files, {input_mb:.1f} MB in; run {run + 1}: "
                          f"{time.perf_counter() - start:.1f} s in all, save {save:.0f} ms",
                          file=sys.stderr, flush=True)
        finally:
            subprocess.run([session, "stop", str(prefix_dir), arch], capture_output=True)

    if args.raw:
        pathlib.Path(args.raw).write_text(json.dumps(calls))
    sized = ["load", "count", "import", "close", "save"]
    for arch in args.arch:
        print_table(arch, summarise(calls[arch]))
        for floor in args.floor:
            print(f"  rate needed for floor {floor:g} s and margin {MARGIN}, {'/'.join(sized)}: "
                  f"{needed_rate(calls[arch], floor, sized)}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
