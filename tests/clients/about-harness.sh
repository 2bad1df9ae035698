#!/usr/bin/env bash
# Runs the About script client under Wine for ctest, with AboutBoxCloser starting cscript and closing each box
# the script shows.
#   about-harness.sh <build> <arch> <script> <expected boxes>
# Passes only when the script prints its closing marker with no failures, the closer saw exactly the expected
# boxes and closed them all, and both exit 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }

build=$(cd "$1" && pwd) arch=$2 script=$3 boxes=$4
output=$("$root/scripts/wine-run.sh" "$build" "$arch" "$build/tests/bin/AboutBoxCloser.exe" "$boxes" \
  "$(windows_path "$script")" 2>&1)
status=$?
printf '%s\n' "$output"
printf '%s\n' "$output" | grep -q '^CLIENT DONE failures=0' || { echo "harness: no clean closing marker from the script"; exit 1; }
printf '%s\n' "$output" | grep -q "^CLOSER DONE boxes=$boxes failures=0 script exit=0" ||
  { echo "harness: the closer did not close exactly $boxes boxes cleanly"; exit 1; }
[ "$status" = 0 ] || { echo "harness: exit status $status"; exit 1; }
