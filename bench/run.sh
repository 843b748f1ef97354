#!/usr/bin/env bash
# Builds what the benchmarks need and runs the whole suite, printing one Markdown table: the median
# of several runs with the minimum and maximum, the ratio to the floor measured beside it in the
# same run, and the target where there is one. The windows are painted in a private Xvfb when it is
# installed (as on a real desktop), else by Qt's offscreen platform. Never run by the tests.
#
# Usage: bench/run.sh [RUNS] [--offscreen]     (RUNS: runs of the slower measurements, default 5)
# The programs' own messages go to build/bench/run.log.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=5
platform=auto
for arg in "$@"; do
  case "$arg" in
    --offscreen) platform=offscreen ;;
    '' | *[!0-9]*) echo "usage: bench/run.sh [RUNS] [--offscreen]" >&2; exit 2 ;;
    *) runs="$arg" ;;
  esac
done

programs=(bench_settings bench_bookmarks bench_readpieces bench_find bench_openbook bench_encodings bench_startup bench_peer bench_scroll bench_speech bench_acs)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXORA_BUILD_BENCH=ON >/dev/null
cmake --build build -j2 --target lexora_data "${programs[@]}" bench_sound >/dev/null

log=build/bench/run.log
: >"$log"
xvfb_pid=
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ "$platform" = auto ] && command -v Xvfb >/dev/null; then
  # -displayfd picks a free display, so the suite can run beside other X servers.
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -br 3>"$displayfile" 2>>"$log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    grep -q . "$displayfile" && break
    sleep 0.1
  done
  DISPLAY=":$(head -n1 "$displayfile")"
  export DISPLAY
  rm -f "$displayfile"
  export QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi
export LEXORA_BENCH_SUITE=1

echo "Lexora Reader benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), Qt platform $QT_QPA_PLATFORM, $runs runs of the slower measurements"
echo
fmt='| %-58s | %10s | %10s | %10s | %-26s | %-16s |\n'
# shellcheck disable=SC2059
printf "$fmt" Measure Median Min Max Ratio Target
# shellcheck disable=SC2059
printf "$fmt" --- ---: ---: ---: --- ---
for program in "${programs[@]}"; do
  args=()
  case "$program" in
    bench_find | bench_openbook | bench_encodings | bench_startup | bench_peer | bench_speech | bench_acs) args=("$runs") ;;
  esac
  # A program that hangs costs its rows, not the rest of the table.
  timeout 1200 build/bench/"$program" "${args[@]}" 2>>"$log" ||
    printf '| %-58s | %10s | %10s | %10s | %-26s | %-16s |\n' "$program: failed, see $log" "" "" "" "" ""
done
# Reading aloud as heard, against a private sound server; skipped (with a line saying so) when
# pulseaudio is not installed.
timeout 1200 bench/sound.sh 180 2>>"$log" ||
  printf '| %-58s | %10s | %10s | %10s | %-26s | %-16s |\n' "bench/sound.sh: failed, see $log" "" "" "" "" ""
