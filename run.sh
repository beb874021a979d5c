#!/usr/bin/env bash
# Installs what is missing, builds, starts the virtual capture device linked as Com2 playing its
# demo, and starts Tessary. With no display, the same session runs on the offscreen platform,
# driven by a small program that clicks through it and writes a PNG of the window.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
tessary_need_packages "${TESSARY_BUILD_PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# tessary_installable: the programs and what `cmake --install build` takes besides them.
cmake --build build -j "$(nproc)" --target tessary_installable tessary-showcase

build/tools/device/tessary-device --as Com2 &
device=$!
trap 'kill "$device" 2>/dev/null || true; wait "$device" 2>/dev/null || true' EXIT
ports="${XDG_CONFIG_HOME:-$HOME/.config}/tessary/ports"
for _ in $(seq 50); do [ -L "$ports/com2" ] && break; sleep 0.1; done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo 'Tessary is up: click "Open Port", then "Connect & Begin", close "Connected." and watch the panel.'
  build/app/tessary
else
  png="$PWD/build/tessary-window.png"
  echo "No display here: running the same session on the offscreen platform."
  QT_QPA_PLATFORM=offscreen build/tools/showcase/tessary-showcase "$png"
  echo "The window after a few seconds of the demo: $png"
fi
