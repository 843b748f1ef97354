#!/usr/bin/env bash
# Installs what is missing, builds Lexora Reader in build/ and runs every test (unit, widget and
# whole-program tests; the last start the real program in Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
cd build
ctest --output-on-failure -j2 "$@"
