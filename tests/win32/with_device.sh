#!/bin/sh
# Runs a Windows test program under Wine with the Linux build's virtual capture device on the other
# end of a Wine COM port: the device's pseudo-terminal is linked as $WINEPREFIX/dosdevices/comN for
# as long as the program runs, and the program finds the name in TESSARY_TEST_PORT.
# Usage: with_device.sh DEVICE_PROGRAM N SCRIPT WINE PROGRAM [ARGS...]
set -eu
device=$1 number=$2 script=$3 wine=$4
shift 4
prefix=${WINEPREFIX:-$HOME/.wine}
out=$(mktemp)
"$device" --fast --script "$script" >"$out" &
pid=$!
link="$prefix/dosdevices/com$number"
finish() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$out" "$link"
}
trap finish EXIT
# The device prints its terminal's path on its first line once it is ready.
tries=0
while [ ! -s "$out" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "with_device: the device did not start" >&2
    exit 1
  fi
  sleep 0.1
done
ln -sfn "$(head -n 1 "$out")" "$link"
TESSARY_TEST_PORT="COM$number" "$wine" "$@"
