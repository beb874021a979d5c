#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test, checks the formatting
# and clang-tidy (tools/check-style.sh), runs the benchmarks,
# then builds and runs every test again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then cross-builds the 32-bit Windows program and runs its tests under Wine: 32-bit Wine where the
# machine runs 32-bit programs, else an x86-64 build of them under 64-bit Wine (tools/windows-test.sh;
# TESSARY_WINDOWS_TEST_ARCH=x86_64 forces that; TESSARY_SKIP_WINDOWS=1 leaves the step out, CI
# always runs it).
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
tessary_need_packages "${TESSARY_BUILD_PACKAGES[@]}"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
bash tools/check-style.sh build

for bench in build/bench/*/tessary-bench-*; do
  "$bench" --benchmark_min_time=0.2
done

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTESSARY_WERROR=ON -DTESSARY_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ "${TESSARY_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "test.sh: Windows step skipped (TESSARY_SKIP_WINDOWS=1)"
else
  bash tools/windows-test.sh build
fi
