# Sourced by test.sh and run.sh: makes sure the Debian packages the build needs are there.
# Usage: tessary_need_packages pkg...
tessary_need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run this once, then try again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

TESSARY_BUILD_PACKAGES=(g++ cmake make clang-format clang-tidy libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libgl-dev fonts-dejavu-core zlib1g-dev libzip-dev desktop-file-utils help2man gcc-avr avr-libc binutils-avr simavr libsimavr-dev arduino-core-avr)

# The Windows step of test.sh: the MinGW-w64 cross compiler for 32-bit Windows (always: the program
# ships for it), and an X server without a screen for the windows. What runs the tests depends on
# the machine: 32-bit Wine (which needs the i386 architecture) where the kernel runs 32-bit
# programs, else 64-bit Wine and the x86-64 cross compiler, whose build of the same tests it runs.
TESSARY_WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 fonts-wine xvfb imagemagick xdotool)
TESSARY_WINE32_PACKAGES=(wine wine32:i386)
TESSARY_WINE64_PACKAGES=(wine wine64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)

# Whether this kernel runs 32-bit x86 programs: some of our machines refuse them (Exec format error)
# although every i386 package installs. A program of four instructions, made with the binutils
# that come with g++, answers it without installing anything.
tessary_runs_32bit() {
  local dir status=0
  dir=$(mktemp -d)
  printf '.globl _start\n_start:\n mov $1, %%eax\n mov $7, %%ebx\n int $0x80\n' >"$dir/exit7.s"
  if as --32 -o "$dir/exit7.o" "$dir/exit7.s" 2>/dev/null && ld -m elf_i386 -o "$dir/exit7" "$dir/exit7.o" 2>/dev/null; then
    "$dir/exit7" 2>/dev/null || status=$?
  fi
  rm -rf "$dir"
  [ "$status" = 7 ]
}

# The packages of the Windows step for the Wine of that width (i686 or x86_64); adds the i386
# architecture first when 32-bit Wine needs it.
tessary_need_windows_packages() {
  local arch=$1
  if [ "$arch" = i686 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The Windows step needs the i386 architecture. Run this once, then try again:" >&2
      echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y" \
        "${TESSARY_WINDOWS_PACKAGES[*]} ${TESSARY_WINE32_PACKAGES[*]}" >&2
      exit 1
    fi
    dpkg --add-architecture i386
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  if [ "$arch" = i686 ]; then
    tessary_need_packages "${TESSARY_WINDOWS_PACKAGES[@]}" "${TESSARY_WINE32_PACKAGES[@]}"
  else
    tessary_need_packages "${TESSARY_WINDOWS_PACKAGES[@]}" "${TESSARY_WINE64_PACKAGES[@]}"
  fi
}
