#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zantu.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [ -x build/app/zantu ]; then
  exec build/app/zantu "$@"
fi
echo "The window is not built yet; here is the command-line tool:"
exec build/cli/zantu-cli --help
