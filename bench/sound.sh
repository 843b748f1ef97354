#!/usr/bin/env bash
# Reading aloud as a listener hears it (bench_sound): starts a private PulseAudio daemon whose null
# sink works at the speech engine's rate, so that the samples reach the recording unchanged, and runs
# bench_sound against it, which reads a book aloud with two busy loops running and compares the
# recording of the sink with the engine's own output. Needs the packages pulseaudio and
# pulseaudio-utils (for measuring only; the program does not need them). Prints its rows of the
# benchmark table; bench/run.sh runs it when pulseaudio is installed.
#
# Usage: bench/sound.sh [SECONDS] [--idle]   (seconds of reading, default 180; --idle: no busy loops)
# LEXORA_BENCH_SOUND_PROGRAM names another build of bench_sound to run (to compare with an older one).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v pulseaudio >/dev/null || ! command -v parec >/dev/null; then
  printf '| %-58s | %10s | %10s | %10s | %-26s | %-16s |\n' \
    "sound as heard: not measured (no pulseaudio, pulseaudio-utils)" "" "" "" "" ""
  exit 0
fi
program=${LEXORA_BENCH_SOUND_PROGRAM:-build/bench/bench_sound}
if [ ! -x "$program" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXORA_BUILD_BENCH=ON >/dev/null
  cmake --build build -j2 --target lexora_data bench_sound >/dev/null
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
daemon_pid=
cleanup() {
  if [ -n "$daemon_pid" ]; then kill "$daemon_pid" 2>/dev/null || true; fi
  rm -rf "$runtime"
}
trap cleanup EXIT
# eSpeak NG speaks at 22,050 samples a second, mono.
HOME="$runtime" XDG_RUNTIME_DIR="$runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --disable-shm=no \
  -L "module-null-sink sink_name=bench rate=22050 channels=1 format=s16le" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$runtime/native" \
  >"$runtime/daemon.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 50); do
  [ -S "$runtime/native" ] && break
  sleep 0.1
done
export PULSE_SERVER="unix:$runtime/native"
export LEXORA_BENCH_MONITOR=bench.monitor
"$program" "$@"
