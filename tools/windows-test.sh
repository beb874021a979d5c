#!/usr/bin/env bash
# The Windows step of test.sh: cross-builds the 32-bit Windows program and its tests with MinGW-w64,
# then runs them under Wine in a fresh prefix with one persistent wineserver and an Xvfb display.
# The Win32 serial tests and the end-to-end test talk to the Linux build's tessary-device through
# Wine's COM mapping. Usage: tools/windows-test.sh [LINUX_BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessary_need_windows_packages

linux_build=${1:-build}
device="$PWD/$linux_build/tools/device/tessary-device"
if [ ! -x "$device" ]; then
  echo "windows-test: build the Linux tessary-device first ($device)" >&2
  exit 1
fi
jobs=$(nproc)
started=$SECONDS

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  # The server is found through the prefix: stop it before the prefix goes.
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The display first: a prefix booted without one keeps a desktop process with no display driver,
# and every later window fails.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$work/display"
export DISPLAY=":$display_number"

# One server for the whole step: a server started by a test would hold ctest's output pipe for
# its linger time after every test.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i >/dev/null 2>&1
# fonts-wine does not put Tahoma into a new prefix; without it "MS Shell Dlg" falls back to
# another font and every dialog takes other sizes.
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# Xvfb has no window manager: Wine would wait two seconds for one at every window that closes.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "windows-test: prefix ready in $((SECONDS - started)) s"

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSARY_WERROR=ON -DTESSARY_DEVICE_PROGRAM="$device" >/dev/null
cmake --build build-windows -j "$jobs"
echo "windows-test: built in $((SECONDS - started)) s"

ctest --test-dir build-windows --output-on-failure -j "$jobs"
echo "windows-test: done in $((SECONDS - started)) s"
