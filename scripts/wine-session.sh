#!/usr/bin/env bash
# Starts or stops what a test run shares: a persistent wineserver with Wine's services already running (each
# test then starts in a fraction of a second) and a private Xvfb display for tests that open windows.
# Usage: wine-session.sh start|stop <build-dir> <x64|x86>
set -u
action=$1
. "$(dirname "$0")/wine-env.sh" "$2" "$3"

start() {
  mkdir -p "$fasciler_session"
  if [ "$fasciler_arch" = x86 ]; then fasciler_binfmt_register || exit 1; fi
  fasciler_prefix_ready || exit 1
  if [ ! -f "$fasciler_session/xvfb.pid" ] || ! kill -0 "$(cat "$fasciler_session/xvfb.pid")" 2>/dev/null; then
    local n pid
    for n in $(seq 91 140); do
      [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
      Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
      pid=$!
      for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] || ! kill -0 $pid 2>/dev/null && break; sleep 0.1; done
      # Another run may have taken the same number a moment earlier: its Xvfb wins, ours exits.
      kill -0 $pid 2>/dev/null || continue
      echo $pid >"$fasciler_session/xvfb.pid"
      echo ":$n" >"$fasciler_session/display"
      break
    done
    [ -f "$fasciler_session/display" ] || { echo "wine-session: no display could be started" >&2; exit 1; }
  fi
  # Standard streams closed: Wine's services must not keep ctest's output pipe open.
  "$wineserver" -p </dev/null >/dev/null 2>&1
  DISPLAY=$(cat "$fasciler_session/display") "$wine64" wineboot </dev/null >/dev/null 2>&1
  echo "wine session ready: prefix $WINEPREFIX, display $(cat "$fasciler_session/display")"
}

stop() {
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  if [ -f "$fasciler_session/xvfb.pid" ]; then
    kill "$(cat "$fasciler_session/xvfb.pid")" 2>/dev/null || true
    rm -f "$fasciler_session/xvfb.pid" "$fasciler_session/display"
  fi
  # The 32-bit emulation entry stays: test runs of other build folders may be using it at this moment, and it
  # only routes programs this kernel could not run anyway.
  echo "wine session stopped"
}

case $action in start) start ;; stop) stop ;; *) echo "usage: $0 start|stop <build> <arch>" >&2; exit 2 ;; esac
