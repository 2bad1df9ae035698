#!/usr/bin/env bash
# Runs a VBScript (.vbs) or JScript (.js) file with Wine's cscript, or a Windows program (.exe) of your own,
# against the DLL built in this clone.
# Usage: scripts/run-script.sh [--x86] <script.vbs|script.js|program.exe> [arguments...]
#
# - The script runs in the build's private Wine prefix (build/x64/wineprefix; build/x86/wineprefix with --x86,
#   the 32-bit product under emulation), after TevraFascilo.dll of that build has been registered with regsvr32.
# - pdfium_x86.dll is found through the Windows PATH, which gets the build's bin folder.
# - The current folder stays the current folder: relative paths in the arguments resolve against it.
# - The arguments reach the script unchanged. They are Windows paths: Z: is the Linux root, so /home/me/a.pdf
#   is Z:\home\me\a.pdf; a path that starts with / lands on the current drive, which is Z: here.
# - The exit code is the script's own when it ends with WScript.Quit; a run-time error that the script does not
#   handle ends it with 0 and, under Wine's cscript, without a word (see README.md). A program's is its own.
# Nothing is built: run scripts/demo.sh once, or build the two DLLs as it does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 [--x86] <script.vbs|script.js|program.exe> [arguments...]" >&2; exit 2; }
arch=x64
if [ "${1:-}" = --x86 ]; then arch=x86; shift; fi
[ $# -ge 1 ] || usage
script=$1
shift
case ${script,,} in *.vbs | *.js | *.exe) ;; *) echo "run-script: $script is not a .vbs, .js or .exe file" >&2; usage ;; esac
[ -f "$script" ] || { echo "run-script: $script: no such file" >&2; exit 2; }

build=$root/build/$arch
for needed in TevraFascilo.dll pdfium_x86.dll; do
  if [ ! -f "$build/bin/$needed" ]; then
    echo "run-script: $build/bin/$needed is missing; build it first:" >&2
    if [ $arch = x86 ]; then
      echo "  scripts/setup.sh && cmake --preset x86 && cmake --build --preset x86 --target TevraFascilo pdfium_x86" >&2
    else
      echo "  scripts/setup.sh --no-emulator && cmake --preset x64 && cmake --build --preset x64 --target TevraFascilo pdfium_x86" >&2
    fi
    exit 2
  fi
done

windows_path() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
wine_run() { "$root/scripts/wine-run.sh" "$build" "$arch" "$@"; }

# Registered on every run, so the class always points at this build's DLL (tests register and remove it too).
wine_run regsvr32 /s "$(windows_path "$build/bin/TevraFascilo.dll")" ||
  { echo "run-script: regsvr32 could not register $build/bin/TevraFascilo.dll" >&2; exit 1; }
export WINEPATH="$(windows_path "$build/bin")${WINEPATH:+;$WINEPATH}"
case ${script,,} in
  *.exe) exec "$root/scripts/wine-run.sh" "$build" "$arch" "$(realpath "$script")" "$@" ;;
  *) exec "$root/scripts/wine-run.sh" "$build" "$arch" cscript //nologo "$(windows_path "$script")" "$@" ;;
esac
