# Sourced by the Wine scripts: the environment of one build folder's private Wine prefix.
# Usage: . wine-env.sh <build-dir> <x64|x86>
fasciler_build=$(cd "$1" && pwd)
fasciler_arch=$2
fasciler_cache=${FASCILER_CACHE:-$HOME/.cache/fasciler}
fasciler_session=$fasciler_build/wine-session
export WINEPREFIX=$fasciler_build/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers on first start: the project needs neither. No debugger either: a program that
# crashes ends at once with its exception code instead of waiting (under emulation, until the test's timeout)
# for winedbg.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=}
export WINEARCH=win64
wine64=/usr/lib/wine/wine64
wine32=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver
binfmt_name=fasciler-qemu-i386
if [ "$fasciler_arch" = x86 ]; then fasciler_loader=$wine32; else fasciler_loader=$wine64; fi

# 32-bit Wine cannot run natively on this kernel: send i386 ELF programs to the newer qemu-i386 through a
# binfmt_misc entry of our own name. Safe to call repeatedly.
fasciler_binfmt_register() {
  local qemu=$fasciler_cache/qemu-user/usr/bin/qemu-i386
  [ -x "$qemu" ] || { echo "wine-env: $qemu missing; run scripts/setup.sh" >&2; return 1; }
  [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [ -e /proc/sys/fs/binfmt_misc/$binfmt_name ] && return 0
  # ELF, 32-bit, little endian, current version, any OS ABI, executable or shared object, machine i386.
  printf '%s' ":$binfmt_name:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:F" \
    >/proc/sys/fs/binfmt_misc/register 2>/dev/null || [ -e /proc/sys/fs/binfmt_misc/$binfmt_name ]
}

# Creates the prefix on first use: fonts that render "MS Shell Dlg", Wine-drawn captions without a window
# manager, and for the x86 build the 32-bit system DLLs in syswow64.
fasciler_prefix_ready() {
  [ -f "$WINEPREFIX/.fasciler-ready" ] && return 0
  mkdir -p "$fasciler_build"
  (
    flock 9
    [ -f "$WINEPREFIX/.fasciler-ready" ] && exit 0
    rm -rf "$WINEPREFIX"
    "$wine64" wineboot -i </dev/null >/dev/null 2>&1
    # Marlett draws the caption buttons; without it the close box shows a letter.
    cp /usr/share/wine/fonts/tahoma*.ttf /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d Y /f </dev/null >/dev/null 2>&1
    if [ "$fasciler_arch" = x86 ]; then
      cp -n /usr/lib/i386-linux-gnu/wine/i386-windows/* "$WINEPREFIX/drive_c/windows/syswow64/" 2>/dev/null || true
      "$wine64" wineboot -u </dev/null >/dev/null 2>&1
    fi
    "$wineserver" -w
    touch "$WINEPREFIX/.fasciler-ready"
  ) 9>"$fasciler_build/.wineprefix.lock"
}
