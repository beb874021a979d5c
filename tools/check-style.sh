#!/usr/bin/env bash
# The house's tooling, enforced: every C and C++ file as .clang-format has it, and no clang-tidy
# finding (the checks in .clang-tidy) in the program's sources, tools and benchmarks. Tests are
# formatted but not tidied: GoogleTest's macros trip checks meant for the program.
# Usage: tools/check-style.sh BUILD_DIR   (a build configured with CMAKE_EXPORT_COMPILE_COMMANDS)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: tools/check-style.sh BUILD_DIR}

mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}" 2>"$build/clang-format.log"; then
  grep -E '^[^ ].*: (error|warning):' "$build/clang-format.log" | cut -d: -f1 | sort -u |
    sed 's/^/check-style: not formatted: /' >&2
  echo "check-style: run clang-format -i on those files" >&2
  exit 1
fi
echo "check-style: ${#sources[@]} files formatted as .clang-format has them"

# .clang-tidy makes every finding an error, which run-clang-tidy's exit status then reports.
if ! run-clang-tidy -p "$build" -j "$(nproc)" -quiet \
  "^$PWD/(app|bus|capture|lcd|link|render|platform|res|tools|bench)/" >"$build/clang-tidy.log" 2>&1; then
  grep -E '(warning|error):' "$build/clang-tidy.log" | sort -u >&2 || tail -n 30 "$build/clang-tidy.log" >&2
  echo "check-style: clang-tidy found the above" >&2
  exit 1
fi
echo "check-style: clang-tidy found nothing"
