#!/usr/bin/env bash
# The session benchmarks of a release build: the real program as webcam host, the benchmark as
# controller showing the preview in a window on a private Xvfb (offscreen when Xvfb is missing).
# Usage: bench/session/run-session-bench.sh <release build dir>   (cmake --preset release &&
#        cmake --build --preset release --target bench_session_HostSessionBench)
set -euo pipefail
build=${1:?usage: $0 <release build dir>}
shift
bench=$build/bench/session/bench_session_HostSessionBench
[ -x "$bench" ] || { echo "build $bench first (release preset)"; exit 1; }

if command -v Xvfb >/dev/null; then
  display=$((100 + $$ % 800))
  while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
  unset QT_QPA_PLATFORM
else
  echo "Xvfb not found: the window renders offscreen"
  export QT_QPA_PLATFORM=offscreen
fi
# These machines have no GPU: Mesa's llvmpipe would shade every frame in software (10 to 20 ms at
# 1280x720 on a busy machine) and time the emulated GPU rather than the preview. Qt Quick's software
# renderer draws the one video frame in a few milliseconds; set QT_QUICK_BACKEND to compare.
export QT_QUICK_BACKEND=${QT_QUICK_BACKEND-software}
"$bench" --benchmark_counters_tabular=true "$@"
