#!/usr/bin/env bash
# The style checks CI runs: clang-format with the repository's .clang-format over every C++ file,
# clang-tidy with the repository's .clang-tidy over every translation unit the build compiles (the
# project's own headers included), and shellcheck over the scripts.
# Usage: scripts/check-style.sh [BUILD_DIR]   (a build configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON;
# ./test.sh makes one in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0

mapfile -t cxx < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#cxx[@]} files"
clang-format --dry-run -Werror "${cxx[@]}" || status=1

mapfile -t shell < <(git ls-files '*.sh' '.ci/run' 'bench/run.sh')
echo "shellcheck: ${#shell[@]} scripts"
shellcheck "${shell[@]}" || status=1

if [[ ! -f "$build/compile_commands.json" ]]; then
    echo "clang-tidy: no $build/compile_commands.json; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
    exit 1
fi
# The fuzzing harness is built only on request, so the compile database does not know it.
mapfile -t units < <(git ls-files '*.cpp' | grep -v '^tests/fuzz/')
echo "clang-tidy: ${#units[@]} translation units"
headers="^$PWD/(app|book|common|contents|dialogs|speech|tests|bench|tools)/"
printf '%s\n' "${units[@]}" |
    xargs -P 2 -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' --header-filter="$headers" \
        2> >(grep -v -E '^[0-9]+ warnings? generated|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' >&2) ||
    status=1

exit $status
