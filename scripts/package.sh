#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package build-deb/zantu_<version>-<revision>_<arch>.deb with
# Debian's hardening flags, and checks it with lintian when that is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DZANTU_TESTS=OFF -DZANTU_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-deb -j "$(nproc)"
rm -f build-deb/zantu_*.deb
(cd build-deb && cpack -G DEB)
deb=$(ls build-deb/zantu_*.deb)
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
else
  echo "lintian is not installed: the package is not checked"
fi
# The AppStream metadata as the package installs it.
if command -v appstreamcli >/dev/null; then
  metainfo=$(mktemp -d)
  trap 'rm -rf "$metainfo"' EXIT
  dpkg-deb -x "$deb" "$metainfo"
  appstreamcli validate --no-net "$metainfo"/usr/share/metainfo/*.metainfo.xml
else
  echo "appstreamcli is not installed: the AppStream metadata is not checked"
fi
echo "Built $deb; install it with: sudo apt install ./$deb"
