#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libssl-dev pkg-config)
[ "${1:-}" = "fuzz" ] && packages+=(clang libclang-rt-14-dev)
# The format check runs the formatter of the tree's .clang-format.
[ "${1:-}" = "format" ] && packages+=(clang-format)
# The host codec benchmark compares with QuickFIX when it is installed.
[ "${1:-}" = "bench" ] && packages+=(libquickfix-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
