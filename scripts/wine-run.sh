#!/usr/bin/env bash
# Runs one Windows program under Wine with the build folder's private prefix; the exit code passes through.
# Usage: wine-run.sh <build-dir> <x64|x86> <program> [args...]
set -u
. "$(dirname "$0")/wine-env.sh" "$1" "$2"
shift 2
# The emulation first: an x86 build's prefix made without it lacks the 32-bit classes (VBScript among them).
if [ "$fasciler_arch" = x86 ]; then fasciler_binfmt_register || exit 125; fi
fasciler_prefix_ready || exit 125
if [ -z "${DISPLAY:-}" ] && [ -f "$fasciler_session/display" ]; then export DISPLAY=$(cat "$fasciler_session/display"); fi
exec "$fasciler_loader" "$@"
