#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet, without their
# recommendations, reading the package lists first. Uses sudo when not run as root.
#
# Usage: scripts/install-packages.sh [--add-architecture ARCH] PACKAGE...
#   --add-architecture ARCH  first adds Debian's architecture ARCH (i386, say) where dpkg
#                            does not have it yet
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-packages: apt-get needs root: run the set-up as root, or install sudo" >&2
    exit 1
  fi
  SUDO="sudo"
fi

lists_stale=""
if [ "${1:-}" = --add-architecture ]; then
  architecture="${2:?--add-architecture needs an architecture}"
  shift 2
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    $SUDO dpkg --add-architecture "$architecture"
    lists_stale=1
  fi
fi

missing=()
for package in "$@"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ] || [ -n "$lists_stale" ]; then
  $SUDO apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
