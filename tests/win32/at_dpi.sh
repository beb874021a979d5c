#!/bin/sh
# Runs a Windows test program under Wine with the screen at another DPI: Wine gives each process
# the prefix's LogPixels setting as it starts, so the setting changes for as long as the program
# runs and goes back to what it was. Every Wine program started meanwhile gets that DPI too, so
# ctest runs these tests alone (RUN_SERIAL). The program finds the DPI it was meant for in
# TESSARY_TEST_DPI.
# Usage: at_dpi.sh DPI WINE PROGRAM [ARGS...]
set -eu
dpi=$1 wine=$2
shift 2
key='HKCU\Control Panel\Desktop'
# The value as "reg query" prints it (e.g. 0x60; its lines end in CR LF), or nothing when the prefix
# has none.
before=$("$wine" reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '$1 == "LogPixels" { print $3 }' || true)
restore() {
  if [ -n "$before" ]; then
    "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$before" /f >/dev/null 2>&1
  else
    "$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1 || true
  fi
}
# The program's output goes through a file: the desktop process Wine starts with the first window
# inherits it and would hold ctest's pipe open for as long as it lingers after the program.
out=$(mktemp)
trap 'restore; rm -f "$out"' EXIT
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
status=0
TESSARY_TEST_DPI="$dpi" "$wine" "$@" >"$out" 2>&1 || status=$?
cat "$out"
exit "$status"
