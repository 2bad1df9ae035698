#!/usr/bin/env bash
# Drives the script clients under Wine for ctest.
#   client-harness.sh register <build> <arch>            registers <build>/bin/TevraFascilo.dll with regsvr32
#   client-harness.sh script <build> <arch> <script> <pdfium|nopdfium>
# A script run passes only when it prints its closing marker with no failures and exits 0; with pdfium, the
# merged and appended files are then read back on the host.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

action=$1 build=$(cd "$2" && pwd) arch=$3
run() { "$root/scripts/wine-run.sh" "$build" "$arch" "$@"; }

case $action in
register)
  run regsvr32 /s "$(windows_path "$build/bin/TevraFascilo.dll")"
  exit $?
  ;;
script)
  script=$4 mode=$5
  shift 5
  work=$build/tests/clients/$(basename "$script")-$mode
  rm -rf "$work" && mkdir -p "$work/files"
  cp "$build"/tests/fixtures/{a3,b2,c1,d4}.pdf "$work/files/"
  # PDFium is found through the current directory: the bin folder holds it, the work folder does not.
  if [ "$mode" = pdfium ]; then cd "$build/bin"; else cd "$work"; fi
  output=$(run cscript //nologo "$(windows_path "$script")" "$(windows_path "$work/files")" "$mode" 2>&1)
  status=$?
  printf '%s\n' "$output"
  printf '%s\n' "$output" | grep -q '^CLIENT DONE failures=0' || { echo "harness: no clean closing marker"; exit 1; }
  [ "$status" = 0 ] || { echo "harness: exit status $status"; exit 1; }
  [ "$mode" = pdfium ] || exit 0
  pages() { pdftotext -layout "$1" - | tr '\f' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$' | tr '\n' ' '; }
  merged=$(pages "$work/files/merged.pdf") appended=$(pages "$work/files/c1.pdf")
  echo "merged.pdf: $merged"
  echo "c1.pdf after append: $appended"
  [ "$merged" = "A1 A2 A3 B1 B2 " ] || { echo "harness: merged.pdf has the wrong pages"; exit 1; }
  [ "$appended" = "C1 D1 D2 D3 D4 " ] || { echo "harness: c1.pdf has the wrong pages"; exit 1; }
  ;;
*) echo "usage: $0 register|script ..." >&2; exit 2 ;;
esac
