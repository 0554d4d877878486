#!/usr/bin/env bash
# Builds every fuzz target of tests/fuzz/ with clang and libFuzzer in build/fuzz and runs each
# for SECONDS (default 60) under ASan and UBSan. Exits non-zero when a target crashes, leaks,
# takes more than 10 s over one input or breaks one of its own checks; the input that did it
# is left in build/fuzz/artifacts/<name>/ (keep it as tests/fuzz/<name>/seeds/regression_<what>
# once fixed). Every target runs, also after one has failed.
#
#   tools/fuzz.sh [SECONDS]
set -euo pipefail

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: tools/fuzz.sh [SECONDS]" >&2
    exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV20_FUZZ=ON -DQV20_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" --target qv20_fuzz_all -j"$(nproc)"

targets=$build/fuzz_targets.txt
if ! grep -q . "$targets"; then
    echo "no fuzz targets in $targets" >&2
    exit 1
fi

status=0
while read -r name binary seeds; do
    [ -n "$name" ] || continue
    corpus=$build/corpus/$name
    artifacts=$build/artifacts/$name/
    mkdir -p "$corpus" "$artifacts"
    echo "== fuzzing $name for $seconds s"
    # New inputs go to the first folder, the build's own corpus; the seeds are only read.
    # Inputs stay short, as libFuzzer would otherwise grow them to the largest seed (a kept
    # regression may be far larger) and run a few times a second; ctest replays seeds whole.
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$binary" -max_total_time="$seconds" -artifact_prefix="$artifacts" -print_final_stats=1 \
        -timeout=10 -max_len=4096 "$corpus" "$seeds" </dev/null 2>"$build/$name.log"; then
        grep -E "^Done|stat::number_of_executed_units" "$build/$name.log" || true
    else
        status=1
        echo "!! $name failed; see $build/$name.log and $artifacts" >&2
        grep -E "ERROR|SUMMARY|Test unit written" "$build/$name.log" >&2 || true
    fi
done <"$targets"
exit $status
