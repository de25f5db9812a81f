#!/usr/bin/env bash
# Builds the libFuzzer target of the 3D Studio reader with clang, ASan and
# UBSan in build-fuzz/ (or $RP_FUZZ_BUILD_DIR) and runs it for $1 seconds
# (default 60) on a corpus seeded from the mesh writer. A crash leaves its
# input in the build folder and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RP_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DRP_BUILD_FUZZ=ON -DRP_SANITIZE=ON \
    -DRP_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target fuzz_3dsloader fuzz_3ds_seeds
corpus="$build/fuzz/corpus_3ds"
mkdir -p "$corpus"
"$build/tests/fuzz/fuzz_3ds_seeds" "$corpus"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build/fuzz"
"$build/tests/fuzz/fuzz_3dsloader" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict="$root/tests/fuzz/3ds.dict" "$corpus"
