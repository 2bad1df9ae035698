#!/usr/bin/env bash
# Runs FinishTypeLib.exe, built for the build's architecture, under that architecture's Wine in the build
# folder's private prefix (made here on first use, so the test run finds it ready later).
# Usage: finish-typelib.sh <build-dir> <x64|x86> <tool.exe> <widl.tlb> <out.tlb> <win32|win64>
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/wine-env.sh" "$1" "$2"
# 32-bit Wine runs through the emulation entry; the prefix also needs it to register its 32-bit classes.
if [ "$2" = x86 ]; then fasciler_binfmt_register; fi
fasciler_prefix_ready
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
"$fasciler_loader" "$3" "$(windows_path "$4")" "$(windows_path "$5")" "$6" </dev/null
[ -s "$5" ]
