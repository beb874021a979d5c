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

TESSARY_BUILD_PACKAGES=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libgl-dev fonts-dejavu-core zlib1g-dev desktop-file-utils help2man gcc-avr avr-libc binutils-avr simavr libsimavr-dev)

# The Windows step of test.sh: the MinGW-w64 cross compiler for 32-bit Windows, Wine to run what it
# builds (32-bit Wine needs the i386 architecture), and an X server without a screen for its windows.
TESSARY_WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 fonts-wine xvfb
                          imagemagick xdotool)

# Like tessary_need_packages, but adds the i386 architecture first when it is missing.
tessary_need_windows_packages() {
  if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  if [ "$(id -u)" -ne 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "The Windows step needs the i386 architecture. Run this once, then try again:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y ${TESSARY_WINDOWS_PACKAGES[*]}" >&2
    exit 1
  fi
  tessary_need_packages "${TESSARY_WINDOWS_PACKAGES[@]}"
}
