#!/usr/bin/env bash
# Installs what is missing, builds Lexora Reader in build/ and runs every test (unit, widget and
# whole-program tests; the last start the real program in Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --test
# The compile database is what scripts/check-style.sh runs clang-tidy with; CI sets LEXORA_WERROR=ON.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DLEXORA_WERROR="${LEXORA_WERROR:-OFF}" >/dev/null
cmake --build build -j2
cd build
ctest --output-on-failure -j2 "$@"
