#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages, then builds the plug-in:
# the Linux library in build/, and the Windows DLLs, cross-compiled with MinGW-w64, in
# build-win64/ (64-bit) and build-win32/ (32-bit). The Windows builds' static libraries
# (FFTW, libpng, libjpeg) are built from Debian's source packages by scripts/windows-deps.sh
# into a folder outside the clone, once.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  juce-modules-source libfftw3-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev libcurl4-gnutls-dev
  zlib1g-dev libpng-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils x11-apps imagemagick fonts-dejavu-core
  dpf-plugins-vst valgrind python3
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  dpkg-dev apt debian-archive-keyring googletest wine64 python3-pefile
)

# The 32-bit DLL runs under Debian's 32-bit wine where this machine runs 32-bit programs;
# elsewhere its wine tests are reported as skipped and it is only checked as a file.
if python3 scripts/can-run-32bit.py; then
  PACKAGES+=(wine32:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    apt_lists_stale=1
  fi
else
  echo "setup: 32-bit programs do not run here; the 32-bit DLL will only be checked as a file"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ] || [ -n "${apt_lists_stale:-}" ]; then
  $SUDO apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

bash scripts/windows-deps.sh

for target in win64:x86_64-w64-mingw32 win32:i686-w64-mingw32; do
  dir="build-${target%%:*}"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/${target#*:}.cmake"
  cmake --build "$dir" --parallel "$(nproc)"
done

echo "Built: $(pwd)/build/Sorvel_artefacts/RelWithDebInfo/VST/Sorvel.so"
echo "       $(pwd)/build-win64/Sorvel_artefacts/RelWithDebInfo/VST/Sorvel.dll (64-bit Windows)"
echo "       $(pwd)/build-win32/Sorvel_artefacts/RelWithDebInfo/VST/Sorvel.dll (32-bit Windows)"
