#!/usr/bin/env bash
# Sets up and builds the x86_64 twin, registers TevraFascilo.dll in the build's private Wine prefix, and merges
# sample PDFs through examples/merge.vbs run by Wine's cscript.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/x64
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
wine() { scripts/wine-run.sh "$build" x64 "$@"; }

bash scripts/setup.sh
cmake --preset x64 >/dev/null
cmake --build --preset x64

echo "== registering the server"
wine regsvr32 /s "$(windows_path "$build/bin/TevraFascilo.dll")"

samples=$build/demo
rm -rf "$samples" && mkdir -p "$samples"
python3 tests/fixtures/make_fixtures.py "$samples" >/dev/null
merged=$samples/merged.pdf

echo "== merging a3.pdf, b2.pdf and c1.pdf through examples/merge.vbs"
# cscript finds pdfium_x86.dll in its current directory, the bin folder.
(cd "$build/bin" && "$root/scripts/wine-run.sh" "$build" x64 cscript //nologo "$(windows_path "$root/examples/merge.vbs")" \
  "$(windows_path "$merged")" "$(windows_path "$samples/a3.pdf")" "$(windows_path "$samples/b2.pdf")" \
  "$(windows_path "$samples/c1.pdf")")

echo
echo "Merged file: $merged"
echo "Its pages, as pdftotext reads them:"
pdftotext -layout "$merged" - | tr '\f' '\n' | sed 's/^ *//' | grep -v '^$' | sed 's/^/  /'
