#!/usr/bin/env bash
# Installs everything the build and the tests need. Idempotent and quiet when all is there.
# Usage: setup.sh [--no-emulator]    --no-emulator: skip the qemu-user that only the 32-bit run needs
set -euo pipefail

emulator=yes
for arg in "$@"; do
  case $arg in
    --no-emulator) emulator=no ;;
    *) echo "usage: $0 [--no-emulator]" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${FASCILER_CACHE:-$HOME/.cache/fasciler}
mkdir -p "$cache"

log() { printf 'setup: %s\n' "$*" >&2; }
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  cmake ninja-build file binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  mingw-w64-tools wabt
  wine wine64 wine32:i386 libwine-dev fonts-wine xvfb x11-apps imagemagick
  googletest qpdf poppler-utils mupdf-tools nodejs npm xz-utils
)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  as_root dpkg --add-architecture i386
  need_update=1
fi
for p in "${packages[@]}"; do
  # nodejs and npm may come from elsewhere; only the commands matter.
  case $p in nodejs) command -v node >/dev/null && continue ;; npm) command -v npm >/dev/null && continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# qemu-user of bookworm ignores MAP_FIXED_NOREPLACE, which makes each 32-bit Wine process spin for a minute.
# The newer release's static qemu-user does not; fetch just that one package with a private apt state, so
# the system's own sources and lists stay untouched. The archive's address comes from the system's sources.
qemu_dir=$cache/qemu-user
if [ $emulator = yes ] && [ ! -x "$qemu_dir/usr/bin/qemu-i386" ]; then
  log "fetching the newer qemu-user"
  uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
  [ -n "$uri" ] || uri=$(grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | grep -v security | head -n1)
  [ -n "$uri" ] || { log "no package archive found in the apt sources"; exit 1; }
  apt_dir=$cache/apt-newer
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/etc"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main" >"$apt_dir/etc/sources.list"
  opts=(-o Dir::Etc::SourceList="$apt_dir/etc/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::Archives="$apt_dir/archives"
        -o Dir::State::Status=/dev/null -o APT::Architecture=amd64 -o APT::Architectures=amd64
        -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" -qq update
  (cd "$apt_dir/archives" && apt-get "${opts[@]}" -qq download qemu-user)
  rm -rf "$qemu_dir" && mkdir -p "$qemu_dir"
  dpkg-deb -x "$(ls "$apt_dir"/archives/qemu-user_*.deb | head -n1)" "$qemu_dir"
  [ -x "$qemu_dir/usr/bin/qemu-i386" ] || { log "qemu-i386 missing from the package"; exit 1; }
fi

# GoogleTest for the mingw builds is compiled by CMake from Debian's sources.
[ -f /usr/src/googletest/CMakeLists.txt ] || { log "googletest sources missing"; exit 1; }
exit 0
