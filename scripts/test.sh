#!/usr/bin/env bash
# Sets up the machine, builds both architectures and runs the whole suite on each: first on the i686 product
# (32-bit Wine through qemu emulation, plus the native static checks of the product), then on the x86_64 twin
# under wine64. Each run goes to its end; the script fails when either failed.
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

declare -A failed=()
for arch in x86 x64; do
  step "whole suite on $arch"
  ctest --preset $arch -j "$jobs" || failed[$arch]=1
done

# End with the summary of what failed, so the last lines tell the whole story.
for arch in x86 x64; do
  [ -n "${failed[$arch]:-}" ] || continue
  step "$arch failures, once more"
  ctest --preset $arch --rerun-failed
done
[ ${#failed[@]} -eq 0 ]
