#!/usr/bin/env bash
# Runs FinishTypeLib.exe (an x86_64 program) under wine64 in the build folder's private prefix; the prefix is
# made for the build's own architecture, so the 32-bit tier finds it ready later.
# Usage: finish-typelib.sh <build-dir> <x64|x86> <tool.exe> <widl.tlb> <out.tlb> <win32|win64>
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/wine-env.sh" "$1" "$2"
# A 32-bit tier prefix registers its 32-bit system classes while it is made, which needs 32-bit Wine to run.
if [ "$2" = x86 ]; then fasciler_binfmt_register; fi
fasciler_prefix_ready
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
"$wine64" "$3" "$(windows_path "$4")" "$(windows_path "$5")" "$6" </dev/null
[ -s "$5" ]
