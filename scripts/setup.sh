#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages, then builds the plug-in:
# the Linux library in build/, and the Windows DLLs, cross-compiled with MinGW-w64, in
# build-win64/ (64-bit) and build-win32/ (32-bit). The Windows builds' static libraries
# (FFTW, libpng, libjpeg) are built from Debian's source packages by scripts/windows-deps.sh
# into a folder outside the clone, once.
set -euo pipefail
cd "$(dirname "$0")/.."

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

bash scripts/install-packages.sh "${PACKAGES[@]}"

# Decided only now, with python3 in place: whether the 32-bit DLL runs here, under Debian's
# 32-bit wine (installed where it does).
bash scripts/setup-32bit-wine.sh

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
