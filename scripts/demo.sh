#!/usr/bin/env bash
# Sets up, builds what the demo needs of the x86_64 twin (TevraFascilo.dll, pdfium_x86.dll, the C++ example
# client and the sample PDFs; no test programs, no 32-bit emulator), and merges three samples through
# examples/merge.vbs, run by scripts/run-script.sh exactly as one runs one's own script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/x64

bash scripts/setup.sh --no-emulator
cmake --preset x64 >/dev/null
cmake --build --preset x64 --target TevraFascilo pdfium_x86 merge_example fasciler_fixtures

samples=$build/demo
rm -rf "$samples" && mkdir -p "$samples"
cp "$build"/tests/fixtures/{a3,b2,c1}.pdf "$samples/"

echo
echo "== in $samples:"
echo "== scripts/run-script.sh examples/merge.vbs merged.pdf a3.pdf b2.pdf c1.pdf"
(cd "$samples" && "$root/scripts/run-script.sh" "$root/examples/merge.vbs" merged.pdf a3.pdf b2.pdf c1.pdf)

echo
echo "Merged file: $samples/merged.pdf"
echo "Its pages, as pdftotext reads them:"
pdftotext -layout "$samples/merged.pdf" - | tr '\f' '\n' | sed 's/^ *//' | grep -v '^$' | sed 's/^/  /'
echo
echo "Your own script or program: scripts/run-script.sh my.vbs [arguments...] (see README.md)"
