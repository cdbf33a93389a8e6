#!/bin/sh
# One run of the face finding benchmark, single thread: OpenCV's cascade and
# FindFaces on the reject-all tables (the scan's floor), then FindFaces on
# the installed table set (skipped with a message when none is installed).
# Usage: bench/face-finding/run.sh [build folder]
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")/../.." && pwd)
cmake -S "$here" -B "$build" -G Ninja -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target bench_face_finding -j3
FACE_BENCH_TABLES=reject-all taskset -c 0 "$build/bin/bench_face_finding" --benchmark_min_time=2
FACE_BENCH_TABLES=installed taskset -c 0 "$build/bin/bench_face_finding" --benchmark_filter=FindFaces --benchmark_min_time=2
