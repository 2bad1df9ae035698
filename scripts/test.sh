#!/usr/bin/env bash
# Sets up the machine, builds both architectures and runs every test: first the 32-bit tier (the i686 product
# under 32-bit Wine through qemu emulation, plus the native static checks), then the full suite on the x86_64
# twin under wine64.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "setup"
bash scripts/setup.sh || exit 1
for arch in x86 x64; do
  step "configure and build $arch"
  cmake --preset $arch >/dev/null || exit 1
  cmake --build --preset $arch -j "$jobs" || exit 1
done

step "32-bit tier"
ctest --preset x86 -j "$jobs"
tier32=$?

step "full suite on the x86_64 twin"
ctest --preset x64 -j "$jobs"
full=$?

if [ $tier32 -ne 0 ]; then
  # End with the summary of what failed in the 32-bit tier, so the last lines tell the whole story.
  step "32-bit tier failures, once more"
  ctest --preset x86 --rerun-failed
fi
[ $tier32 -eq 0 ] && [ $full -eq 0 ]
