#!/usr/bin/env bash
# Builds the static Windows libraries the MinGW-w64 cross builds link against (FFTW single
# precision, libpng, libjpeg-turbo), for 64- and 32-bit x86, from Debian's source packages.
#
# They live outside the clone, one prefix per target:
#   ${SORVEL_WINDOWS_DEPS:-$HOME/.cache/sorvel/windows-deps}/<target>/{include,lib,lib/pkgconfig}
# A stamp in each prefix records what it was built from and with; a prefix whose stamp still
# matches this recipe and the installed toolchain is reused without touching the network.
#
# Usage: scripts/windows-deps.sh [--force] [--keep-work]
#   --force      rebuild even when the stamps match
#   --keep-work  keep the downloaded sources and build trees after a successful build
# Needs no root. Needs the MinGW-w64 posix compilers, libz-mingw-w64-dev, cmake, ninja-build,
# make, dpkg-dev, apt and debian-archive-keyring.
set -euo pipefail

# Bump whenever the way the libraries are built changes, so that existing prefixes get rebuilt.
RECIPE=1

# Upstream releases we build; any Debian revision of them is accepted.
FFTW_UPSTREAM=3.3.10
PNG_UPSTREAM=1.6.39
JPEG_UPSTREAM=2.1.5

TARGETS=(x86_64-w64-mingw32 i686-w64-mingw32)
ROOT="${SORVEL_WINDOWS_DEPS:-${HOME:?HOME is not set; set SORVEL_WINDOWS_DEPS instead}/.cache/sorvel/windows-deps}"
WORK="$ROOT/work"
STAMP_NAME=sorvel-windows-deps.stamp
JOBS="$(nproc)"
ARCHIVE_KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

FORCE=0
KEEP_WORK=0
for arg in "$@"; do
  case "$arg" in
    --force) FORCE=1 ;;
    --keep-work) KEEP_WORK=1 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "windows-deps: unknown argument: $arg (try --help)" >&2; exit 2 ;;
  esac
done

die() { echo "windows-deps: error: $*" >&2; exit 1; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1fs", b - a }'; }

# Runs a build step with its output in a log, so the console stays readable; on failure the
# tail of that log is shown.
step() {
  local log="$1"; shift
  if ! "$@" >>"$log" 2>&1; then
    echo "windows-deps: step failed: $*" >&2
    echo "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2
    echo "----" >&2
    die "build failed; sources and logs are kept in $WORK"
  fi
}

flags_for() {
  case "$1" in
    # The plug-in needs SSE2 anyway; without -mfpmath=sse GCC would still do scalar float
    # maths on the x87 stack.
    i686-*) echo "-msse2 -mfpmath=sse" ;;
    *) echo "" ;;
  esac
}

# FFTW picks its own optimisation flags only when CFLAGS is empty, and those include
# -mtune=native (build machine dependent) and -malign-double (changes the i386 struct ABI),
# so spell out the rest of its choice.
fftw_cflags_for() {
  echo "-O3 -fomit-frame-pointer -fstrict-aliasing -fno-schedule-insns $(flags_for "$1")" | sed 's/ *$//'
}

fftw_configure_args() {
  echo "--enable-float --enable-sse2 --enable-avx --with-our-malloc --enable-static --disable-shared" \
       "--disable-fortran --disable-threads --disable-openmp --disable-mpi --disable-doc" \
       "--disable-dependency-tracking"
}

PNG_CMAKE_ARGS="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF"
JPEG_CMAKE_ARGS="-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JAVA=OFF"

# Debian package name fragment for a target: x86_64-w64-mingw32 -> x86-64.
debian_arch() { local a="${1%%-w64-mingw32}"; echo "${a//_/-}"; }

pkg_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not-installed"; }

# Everything a prefix depends on; a stamp whose first part differs from this gets rebuilt.
stamp_key() {
  local t="$1" a; a="$(debian_arch "$t")"
  cat <<EOF
recipe=$RECIPE
prefix=$ROOT/$t
target=$t
fftw=$FFTW_UPSTREAM
libpng=$PNG_UPSTREAM
libjpeg-turbo=$JPEG_UPSTREAM
cc=$("$t-gcc-posix" --version | head -n 1) ($("$t-gcc-posix" -dumpfullversion))
gcc-mingw-w64-$a-posix=$(pkg_version "gcc-mingw-w64-$a-posix")
binutils-mingw-w64-$a=$(pkg_version "binutils-mingw-w64-$a")
mingw-w64-$a-dev=$(pkg_version "mingw-w64-$a-dev")
libz-mingw-w64-dev=$(pkg_version libz-mingw-w64-dev)
fftw-configure=$(fftw_configure_args)
fftw-cflags=$(fftw_cflags_for "$t")
cflags=$(flags_for "$t")
libpng-cmake=$PNG_CMAKE_ARGS
libjpeg-turbo-cmake=$JPEG_CMAKE_ARGS
EOF
}

STAMP_SPLIT="# built from:"

EXPECTED_FILES=(
  lib/libfftw3f.a lib/libpng16.a lib/libjpeg.a
  include/fftw3.h include/png.h include/jpeglib.h include/jconfig.h include/jpegint.h
  lib/pkgconfig/fftw3f.pc lib/pkgconfig/libpng.pc lib/pkgconfig/libjpeg.pc
)

missing_files() {
  local f
  for f in "${EXPECTED_FILES[@]}"; do
    [ -e "$1/$f" ] || echo "$f"
  done
}

prefix_is_current() {
  local t="$1" prefix="$ROOT/$1"
  [ -f "$prefix/$STAMP_NAME" ] || return 1
  [ -z "$(missing_files "$prefix")" ] || return 1
  [ "$(sed "/^$STAMP_SPLIT/,\$d" "$prefix/$STAMP_NAME")" = "$(stamp_key "$t")" ]
}

check_tools() {
  local missing=() t tool
  for t in "${TARGETS[@]}"; do
    for tool in "$t-gcc-posix" "$t-g++-posix" "$t-ar" "$t-ranlib" "$t-windres"; do
      command -v "$tool" >/dev/null || missing+=("$tool")
    done
    [ -f "/usr/$t/include/zlib.h" ] && [ -f "/usr/$t/lib/libz.a" ] || missing+=("/usr/$t/lib/libz.a")
  done
  for tool in apt-get apt-cache dpkg-source dpkg-query cmake ninja make flock tar xz awk; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [ -f "$ARCHIVE_KEYRING" ] || missing+=("$ARCHIVE_KEYRING")
  if [ "${#missing[@]}" -gt 0 ]; then
    die "missing: ${missing[*]}
  install: g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev cmake ninja-build build-essential dpkg-dev apt debian-archive-keyring"
  fi
}

# ---- sources -------------------------------------------------------------------------------

# An APT setup of our own, naming the machine's Debian mirrors, so that /etc/apt and the
# system's package lists and caches are never touched.
APT_OPTS=()
setup_apt() {
  local dir="$WORK/apt"
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/sources.list.d"
  cat >"$dir/sources.list" <<EOF
deb-src [signed-by=$ARCHIVE_KEYRING] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$ARCHIVE_KEYRING] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$ARCHIVE_KEYRING] http://deb.debian.org/debian-security bookworm-security main
EOF
  APT_OPTS=(
    -o "Dir::Etc::SourceList=$dir/sources.list"
    -o "Dir::Etc::SourceParts=$dir/sources.list.d"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::Cache=$dir/cache"
    -o "Dir::Cache::pkgcache=$dir/cache/pkgcache.bin"
    -o "Dir::Cache::srcpkgcache=$dir/cache/srcpkgcache.bin"
    -o "Acquire::Languages=none"
    -o "Acquire::Retries=3"
    # Root's apt would download as _apt, which cannot write below a private home.
    -o "APT::Sandbox::User=$(id -un)"
  )
  local log="$WORK/logs/apt-update.log"
  step "$log" apt-get "${APT_OPTS[@]}" update
  # apt only warns when a suite cannot be fetched; say so, and stop if nothing came.
  grep -E '^(W|E): ' "$log" | sed 's/^/  apt: /' || true
  compgen -G "$dir/lists/*_Sources*" >/dev/null ||
    die "could not download Debian's source indexes (no network?); see $log"
}

# Newest first.
sort_versions_desc() {
  local -a v=("$@"); local i j tmp
  for ((i = 1; i < ${#v[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${v[j]}" gt "${v[j-1]}" || break
      tmp="${v[j]}"; v[j]="${v[j-1]}"; v[j-1]="$tmp"
    done
  done
  [ "${#v[@]}" -eq 0 ] || printf '%s\n' "${v[@]}"
}

upstream_of() { local ver="${1#*:}"; echo "${ver%-*}"; }

# fetch_source PKG UPSTREAM: unpacks into $WORK/src/PKG and appends a line to SOURCES_USED.
# Tries the archive's versions of that upstream release newest first (a security upload's files
# can be missing from the mirror for a while), and as a last resort builds the verified
# upstream tarball without Debian's patches.
SOURCES_USED=""
fetch_source() {
  local pkg="$1" upstream="$2" v dl orig=""
  local log="$WORK/logs/source-$pkg.log"
  local -a all versions=()
  mapfile -t all < <(apt-cache "${APT_OPTS[@]}" showsrc --only-source "$pkg" 2>>"$log" \
                      | sed -n 's/^Version: //p' | sort -u)
  for v in "${all[@]}"; do
    [ "$(upstream_of "$v")" = "$upstream" ] && versions+=("$v")
  done
  [ "${#versions[@]}" -gt 0 ] ||
    die "Debian has no $pkg $upstream source (found: ${all[*]:-none}); see $log"
  mapfile -t versions < <(sort_versions_desc "${versions[@]}")

  rm -rf "$WORK/src/$pkg"
  for v in "${versions[@]}"; do
    dl="$WORK/download/$pkg/$v"
    rm -rf "$dl"; mkdir -p "$dl"
    echo "== apt-get source $pkg=$v" >>"$log"
    if (cd "$dl" && apt-get "${APT_OPTS[@]}" source --download-only "$pkg=$v") >>"$log" 2>&1; then
      step "$log" dpkg-source -x "$dl"/*.dsc "$WORK/src/$pkg"
      SOURCES_USED+="$pkg $v (debian patches applied): $(cd "$dl" && echo *)"$'\n'
      echo "  $pkg $v"
      return 0
    fi
    echo "  $pkg $v: not fully downloadable, trying an older one"
    if [ -z "$orig" ]; then
      orig="$(find "$dl" -maxdepth 1 -name "${pkg}_${upstream}.orig.tar.*" | head -n 1)"
    fi
  done
  [ -n "$orig" ] || die "could not download any $pkg $upstream source; see $log"
  mkdir -p "$WORK/src/$pkg"
  step "$log" tar -xf "$orig" -C "$WORK/src/$pkg" --strip-components=1
  SOURCES_USED+="$pkg $upstream (upstream tarball only, no debian patches): $(basename "$orig")"$'\n'
  echo "  $pkg: WARNING: only the upstream tarball $(basename "$orig") could be downloaded; building it without Debian's patches"
}

# ---- builds --------------------------------------------------------------------------------

write_toolchain() {
  local t="$1" file="$2"
  cat >"$file" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${t%%-*})
set(CMAKE_C_COMPILER $t-gcc-posix)
set(CMAKE_CXX_COMPILER $t-g++-posix)
set(CMAKE_RC_COMPILER $t-windres)
set(CMAKE_AR $(command -v "$t-ar"))
set(CMAKE_RANLIB $(command -v "$t-ranlib"))
set(CMAKE_C_FLAGS_INIT "$(flags_for "$t")")
set(CMAKE_FIND_ROOT_PATH /usr/$t)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

build_fftw() {
  local t="$1" prefix="$2" stage="$3" d
  local b="$WORK/build/$t/fftw3" log="$WORK/logs/$t-fftw3.log"
  rm -rf "$b"; mkdir -p "$b"; : >"$log"
  # shellcheck disable=SC2046
  step "$log" env -C "$b" "$WORK/src/fftw3/configure" --host="$t" --build="$(gcc -dumpmachine)" \
    --prefix="$prefix" $(fftw_configure_args) \
    CC="$t-gcc-posix" CFLAGS="$(fftw_cflags_for "$t")"
  # Only the library: the benchmark, tests and tools would add build time and nothing we use.
  for d in support kernel simd-support dft rdft reodft api; do
    step "$log" make -C "$b/$d" -j"$JOBS"
  done
  step "$log" make -C "$b" -j"$JOBS" libfftw3f.la
  # Headers, library and pkg-config file as "make install" puts them; its CMake package files
  # are skipped since they refer to a FFTW3LibraryDepends.cmake that autotools never installs.
  step "$log" make -C "$b" DESTDIR="$stage" install-libLTLIBRARIES install-pkgconfigDATA
  step "$log" make -C "$b/api" DESTDIR="$stage" install
}

build_cmake_project() {
  local t="$1" prefix="$2" stage="$3" name="$4" src="$5"; shift 5
  local b="$WORK/build/$t/$name" log="$WORK/logs/$t-$name.log"
  rm -rf "$b"; mkdir -p "$b"; : >"$log"
  step "$log" cmake -S "$src" -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$WORK/build/$t/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@"
  step "$log" cmake --build "$b" --parallel "$JOBS"
  step "$log" env DESTDIR="$stage" cmake --install "$b"
}

# Links a program using all three libraries statically, so that a prefix nothing can link
# against is never installed.
link_check() {
  local t="$1" p="$2" dir="$WORK/build/$1/link-check"
  mkdir -p "$dir"
  cat >"$dir/check.c" <<'EOF'
#include <stdio.h>
#include <fftw3.h>
#include <png.h>
#include <jpeglib.h>

int main(void)
{
    float *in = fftwf_alloc_real(64);
    fftwf_complex *out = fftwf_alloc_complex(33);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(64, in, out, FFTW_ESTIMATE);
    struct jpeg_error_mgr err;
    for (int i = 0; i < 64; ++i)
        in[i] = 1.0f;
    fftwf_execute(plan);
    printf("%g %s %p\n", out[0][0], png_get_libpng_ver(NULL), (void *) jpeg_std_error(&err));
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return 0;
}
EOF
  # shellcheck disable=SC2046
  step "$WORK/logs/$t-link-check.log" "$t-gcc-posix" $(flags_for "$t") -static "$dir/check.c" \
    -o "$dir/check.exe" -I"$p/include" -I"$p/include/libpng16" -L"$p/lib" \
    -lfftw3f -lpng16 -ljpeg -L"/usr/$t/lib" -lz -lm
}

build_target() {
  local t="$1" prefix="$ROOT/$1" stage="$WORK/stage/$1" t0 tt
  local -a png_args jpeg_args
  read -r -a png_args <<<"$PNG_CMAKE_ARGS"
  read -r -a jpeg_args <<<"$JPEG_CMAKE_ARGS"
  tt="$(now)"
  rm -rf "$stage"; mkdir -p "$stage" "$WORK/build/$t"
  write_toolchain "$t" "$WORK/build/$t/toolchain.cmake"

  t0="$(now)"; build_fftw "$t" "$prefix" "$stage"
  echo "  $t: fftw3 $(elapsed "$t0")"

  t0="$(now)"
  build_cmake_project "$t" "$prefix" "$stage" libpng "$WORK/src/libpng1.6" "${png_args[@]}" \
    -DZLIB_INCLUDE_DIR="/usr/$t/include" -DZLIB_LIBRARY="/usr/$t/lib/libz.a"
  echo "  $t: libpng $(elapsed "$t0")"

  t0="$(now)"
  build_cmake_project "$t" "$prefix" "$stage" libjpeg-turbo "$WORK/src/libjpeg-turbo" "${jpeg_args[@]}"
  # JUCE's JPEG glue includes the library's internal header, which upstream does not install.
  install -m 644 "$WORK/src/libjpeg-turbo/jpegint.h" "$stage$prefix/include/jpegint.h"
  echo "  $t: libjpeg-turbo $(elapsed "$t0")"

  # Executables, man pages and docs are of no use to a cross build.
  rm -rf "${stage:?}$prefix/bin" "${stage:?}$prefix/share"
  local missing
  missing="$(missing_files "$stage$prefix")"
  [ -z "$missing" ] || die "$t: the installs did not produce: $(tr '\n' ' ' <<<"$missing")"
  link_check "$t" "$stage$prefix"

  { stamp_key "$t"
    echo "$STAMP_SPLIT"
    printf '%s' "$SOURCES_USED"
    echo "built: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  } >"$stage$prefix/$STAMP_NAME"

  # Swap the finished prefix in, so a failed build never leaves a half-filled one behind.
  rm -rf "$prefix.old"
  if [ -e "$prefix" ]; then mv "$prefix" "$prefix.old"; fi
  mv "$stage$prefix" "$prefix"
  rm -rf "$prefix.old" "$stage"
  echo "  $t: done in $(elapsed "$tt")"
}

# ---- main ----------------------------------------------------------------------------------

mkdir -p "$ROOT"
exec 9>"$ROOT/.lock"
flock 9 || die "cannot lock $ROOT"

stale=()
for t in "${TARGETS[@]}"; do
  command -v "$t-gcc-posix" >/dev/null || die "$t-gcc-posix not found (install g++-mingw-w64-$(debian_arch "$t")-posix)"
  if [ "$FORCE" = 1 ] || ! prefix_is_current "$t"; then stale+=("$t"); fi
done

if [ "${#stale[@]}" -eq 0 ]; then
  echo "windows-deps: up to date:"
  printf '  %s\n' "${TARGETS[@]/#/$ROOT/}"
  exit 0
fi

check_tools
start="$(now)"
echo "windows-deps: building for ${stale[*]} in $ROOT"
rm -rf "$WORK"
mkdir -p "$WORK/logs" "$WORK/src"

t0="$(now)"
echo "windows-deps: fetching Debian sources"
setup_apt
fetch_source fftw3 "$FFTW_UPSTREAM"
fetch_source libpng1.6 "$PNG_UPSTREAM"
fetch_source libjpeg-turbo "$JPEG_UPSTREAM"
echo "  sources: $(elapsed "$t0")"

# The targets build side by side: FFTW's configure and the tail of each codelet folder are
# serial, and the other target fills those gaps.
declare -A pids
for t in "${stale[@]}"; do
  build_target "$t" &
  pids[$t]=$!
done
failed=()
for t in "${stale[@]}"; do
  wait "${pids[$t]}" || failed+=("$t")
done
[ "${#failed[@]}" -eq 0 ] || die "build failed for ${failed[*]}; sources and logs are kept in $WORK"

if [ "$KEEP_WORK" = 1 ]; then
  echo "windows-deps: sources, build trees and logs kept in $WORK"
else
  rm -rf "$WORK"
fi
echo "windows-deps: built in $(elapsed "$start"); sources used:"
printf '%s' "$SOURCES_USED" | sed 's/^/  /'
echo "windows-deps: libraries in:"
printf '  %s\n' "${TARGETS[@]/#/$ROOT/}"
