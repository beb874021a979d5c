#!/usr/bin/env bash
# The Windows step of test.sh: cross-builds the 32-bit Windows program and its tests with MinGW-w64,
# then runs the tests under Wine in a fresh prefix with one persistent wineserver and an Xvfb display.
# The Win32 serial tests and the end-to-end test talk to the Linux build's tessary-device through
# Wine's COM mapping.
#
# Some machines' kernels refuse 32-bit programs, so 32-bit Wine cannot run there. The 32-bit build
# is still made (it must compile and link everywhere); the tests then run from an x86-64 build of
# the same sources under 64-bit Wine, and the step says which ran. TESSARY_WINDOWS_TEST_ARCH=x86_64
# (or i686) forces the choice.
# Usage: tools/windows-test.sh [LINUX_BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

arch=${TESSARY_WINDOWS_TEST_ARCH:-}
if [ -z "$arch" ]; then
  if tessary_runs_32bit; then arch=i686; else arch=x86_64; fi
  why="this machine $([ "$arch" = i686 ] && echo runs || echo refuses) 32-bit programs"
else
  why="TESSARY_WINDOWS_TEST_ARCH=$arch"
fi
case "$arch" in
i686) wine=wine test_build=build-windows wineserver=/usr/lib/wine/wineserver32 ;;
x86_64) wine=/usr/lib/wine/wine64 test_build=build-windows64 wineserver=/usr/lib/wine/wineserver64 ;;
*)
  echo "windows-test: TESSARY_WINDOWS_TEST_ARCH must be i686 or x86_64, not $arch" >&2
  exit 2
  ;;
esac
echo "windows-test: the tests run as $arch Windows programs under $arch Wine ($why)"
tessary_need_windows_packages "$arch"
[ -x "$wineserver" ] || wineserver=wineserver
if [ "$arch" = x86_64 ]; then
  # Wine starts its own helper processes with this loader; the wrapper would pick the 32-bit one.
  export WINELOADER=$wine
fi

linux_build=${1:-build}
device="$PWD/$linux_build/tools/device/tessary-device"
if [ ! -x "$device" ]; then
  echo "windows-test: build the Linux tessary-device first ($device)" >&2
  exit 1
fi
jobs=$(nproc)
started=$SECONDS

# -O2 without debug information: for MinGW it costs much of the build time and nothing here reads
# it (and GCC 12 warns falsely about vector inserts at -O3).
cross_build() {
  local dir=$1 toolchain=$2
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DTESSARY_WERROR=ON -DTESSARY_DEVICE_PROGRAM="$device" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
cross_build build-windows mingw-i686.cmake
echo "windows-test: the 32-bit program and its tests built in $((SECONDS - started)) s"
if [ "$arch" = x86_64 ]; then
  cross_build build-windows64 mingw-x86_64.cmake
  echo "windows-test: the x86-64 build of the same tests built in $((SECONDS - started)) s"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessary-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
device_pid=""
cleanup() {
  if [ -n "$device_pid" ]; then
    kill "$device_pid" 2>/dev/null || true
  fi
  # The server is found through the prefix: stop it before the prefix goes.
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The display first (room for the panel at 2x beside the controls, read back from the screen): a
# prefix booted without one keeps a desktop process with no display driver,
# and every later window fails.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <"$work/display"
export DISPLAY=":$display_number"

# One server for the whole step: a server started by a test would hold ctest's output pipe for
# its linger time after every test.
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i >/dev/null 2>&1
# fonts-wine does not put Tahoma into a new prefix; without it "MS Shell Dlg" falls back to
# another font and every dialog takes other sizes.
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# Xvfb has no window manager: Wine would wait two seconds for one at every window that closes.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "windows-test: prefix ready in $((SECONDS - started)) s"

ctest --test-dir "$test_build" --output-on-failure -j "$jobs"
echo "windows-test: the $arch tests passed under $arch Wine in $((SECONDS - started)) s"

# ---- End to end: tessary.exe against tessary-device on Wine's com2, driven by the keyboard ----

# Waits up to 60 s for a command to succeed.
wait_for() {
  local deadline=$((SECONDS + 60))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "windows-test: end-to-end: gave up waiting for: $*" >&2
      return 1
    fi
    sleep 0.2
  done
}

# An 8-bit host: function set, display on, entry mode, clear, then one text per row.
frame_text() {
  local text=$1 i
  for ((i = 0; i < ${#text}; i++)); do printf '\002%s' "${text:i:1}"; done
}
frames="$work/e2e-frames.bin"
{
  printf '\000\070\000\014\000\006\000\001'
  frame_text "Tessary on Wine"
  printf '\000\300'
  frame_text "COM2 <- device"
} >"$frames"

probe() {
  "$wine" "$test_build"/tests/win32/tessary_win32_e2e_probe.exe "$frames" "$work/expected.bmp" >"$work/panel.txt"
}
panel_matches() {
  probe && import -window root -crop "$(cat "$work/panel.txt")" +repage "$work/shown.png" &&
    [ "$(compare -metric AE "$work/shown.png" "$work/expected.bmp" null: 2>&1)" = "0" ]
}
# Focus starts on "Open Port" ("Com2" is chosen); two tabs on is "Connect & Begin". The window
# must have the keyboard before the first key goes out.
tessary_has_keyboard() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(xdotool search --onlyvisible --name '^Tessary$' | head -n 1)" ]
}
# The device's acknowledgement brings "Connected.", captioned with the program's name: a second
# window whose name matches (xdotool matches names without regard to case).
connected_shown() { [ "$(xdotool search --onlyvisible --name '^tessary$' | wc -l)" -ge 2 ]; }
tessary_ended() { ! kill -0 "$tessary_pid" 2>/dev/null; }

# One run at the screen's DPI (Wine's LogPixels, which each program reads as it starts): the
# dialog scales with it, the panel must still show its own pixels one to one.
end_to_end() {
  local dpi=$1
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  rm -f "$work/device.out" # the last run's would pass for this one's
  "$device" --replay "$frames" >"$work/device.out" 2>&1 &
  device_pid=$!
  wait_for test -s "$work/device.out"
  ln -sfn "$(head -n 1 "$work/device.out")" "$WINEPREFIX/dosdevices/com2"
  "$wine" "$test_build"/app/tessary.exe >"$work/tessary.out" 2>&1 &
  tessary_pid=$!
  wait_for probe
  wait_for tessary_has_keyboard
  xdotool key --delay 100 Return
  xdotool key --delay 100 Tab Tab Return
  wait_for connected_shown
  xdotool key Return
  wait_for panel_matches
  window_width=$(xdotool getwindowgeometry "$(xdotool search --onlyvisible --name '^Tessary$' | head -n 1)" |
    awk '$1 == "Geometry:" { split($2, size, "x"); print size[1] }')
  echo "windows-test: end-to-end at $dpi DPI: the screen shows the expected panel, pixel for pixel" \
    "(window $window_width px wide)"
  xdotool key Escape
  wait_for tessary_ended
  kill "$device_pid"
  wait "$device_pid" 2>/dev/null || true
  device_pid=""
}
end_to_end 96
width_at_96=$window_width
end_to_end 144
# The dialog grew with its font while the panel kept its pixels: else the DPI did not take.
if [ "$window_width" -le "$width_at_96" ]; then
  echo "windows-test: end-to-end: the window is no wider at 144 DPI than at 96" >&2
  exit 1
fi
# What follows runs at the usual DPI again.
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

# The same frames played by tessary.exe itself: no device, no COM port, no keys; the rows it
# prints and checks, and the picture it writes, are what the device run showed.
"$wine" "$test_build"/app/tessary.exe --replay "$("$wine" winepath -w "$frames")" --fast --no-box --until-idle 1 \
  --print --expect "Tessary on Wine" "COM2 <- device" --snapshot "$("$wine" winepath -w "$work/replayed.png")" \
  >"$work/replay.out" 2>"$work/replay.err" || {
  echo "windows-test: --replay: tessary.exe failed:" >&2
  cat "$work/replay.err" >&2
  exit 1
}
printf 'Tessary on Wine\nCOM2 <- device\n' | tr -d '\r' | cmp -s - <(tr -d '\r' <"$work/replay.out") || {
  echo "windows-test: --replay: printed rows differ:" >&2
  cat "$work/replay.out" >&2
  exit 1
}
[ "$(compare -metric AE "$work/replayed.png" "$work/expected.bmp" null: 2>&1)" = "0" ] || {
  echo "windows-test: --replay: the snapshot is not the expected panel" >&2
  exit 1
}
echo "windows-test: --replay: rows and snapshot as expected"

# ---- A headless run: no window shows, Ctrl+C in its console ends it with every output written,
# and files named outside the ANSI code page get their own names ----

# Wine gives a window program a console (and turns SIGINT into the console's Ctrl+C) only when it
# starts on a terminal: `script` gives it one of its own. Standard output is text, with CR LF.
"$device" --replay "$frames" >"$work/device-headless.out" 2>&1 &
device_pid=$!
wait_for test -s "$work/device-headless.out"
ln -sfn "$(head -n 1 "$work/device-headless.out")" "$WINEPREFIX/dosdevices/com3"
headless="$work/headless"
mkdir "$headless"
name="Zeile-ä-π"
program="$PWD/$test_build/app/tessary.exe"
(
  cd "$headless"
  status=0
  script -qec "'$wine' '$program' --headless --port Com3 --connect --for 600 --record '$name.bin' \
    --snapshot '$name.png' --print >out.txt 2>err.txt" /dev/null </dev/null >/dev/null 2>&1 || status=$?
  echo "$status" >status
) &
recorded_all() { [ "$(stat -c %s "$headless/$name.bin" 2>/dev/null || echo 0)" -ge "$(stat -c %s "$frames")" ]; }
wait_for recorded_all
shown=$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l || true)
if [ "$shown" != 0 ]; then
  echo "windows-test: headless: $shown windows on the screen" >&2
  exit 1
fi
kill -INT "$(pgrep -f -- "app/tessary.exe --headless --port Com3")"
wait_for test -s "$headless/status"
kill "$device_pid"
wait "$device_pid" 2>/dev/null || true
device_pid=""
# A recording is a header, then (from a source without times) the stream itself.
if [ "$(cat "$headless/status")" != 0 ] ||
  [ "$(tr -d '\r' <"$headless/out.txt")" != "$(printf 'Tessary on Wine\nCOM2 <- device')" ] ||
  ! tail -c "$(stat -c %s "$frames")" "$headless/$name.bin" | cmp -s - "$frames" ||
  [ "$(compare -metric AE "$headless/$name.png" "$work/expected.bmp" null: 2>&1)" != "0" ]; then
  echo "windows-test: headless: Ctrl+C did not end the run with its outputs (status $(cat "$headless/status"))" >&2
  ls "$headless" >&2
  cat "$headless/out.txt" "$headless/err.txt" >&2
  exit 1
fi
echo "windows-test: headless: no window shown; Ctrl+C ended the run with the rows, picture and recording written"
# The recording plays back by its own name, too.
(cd "$headless" && "$wine" "$program" --headless --replay "$name.bin" --fast --until-idle 1 \
  --expect "Tessary on Wine" "COM2 <- device" >replay.out 2>replay.err) || {
  echo "windows-test: headless: --replay $name.bin failed:" >&2
  cat "$headless/replay.err" >&2
  exit 1
}
echo "windows-test: headless: the recording played back by its name"
echo "windows-test: done ($arch tests under $arch Wine) in $((SECONDS - started)) s"
