#!/usr/bin/env bash
# Builds every fuzz target of tests/fuzz/ with clang and libFuzzer in build/fuzz and runs each
# under ASan and UBSan: for SECONDS (default 60) with inputs of up to 4 KiB, or with --long for
# 5 minutes each with inputs of up to 1 MiB, or less where the target says so (MAX_LEN in its
# CMakeLists.txt: a slow target keeps to small inputs). The build's corpus of a target is first
# minimised (libFuzzer's -merge=1 keeps the inputs that add coverage, cut to the length), so that
# it does not grow from run to run until a target runs only a few inputs a second. A target's
# tokens.dict goes in as -dict, its generated seeds beside its own. Exits non-zero when a target crashes, leaks, takes more than
# 10 s over one input (60 s in a long run) or breaks one of its own checks; the input that did
# it is left in build/fuzz/artifacts/<name>/ (keep it as tests/fuzz/<name>/seeds/regression_<what>
# once fixed). Every target runs, also after one has failed; the closing lines give each
# target's executions and findings.
#
#   tools/fuzz.sh [SECONDS | --long]
set -euo pipefail

usage() {
    echo "usage: tools/fuzz.sh [SECONDS | --long]" >&2
    exit 2
}

seconds=60
max_len=4096
timeout=10
case "${1:-}" in
    --long)
        seconds=300
        max_len=1048576
        timeout=60
        ;;
    "") ;;
    *)
        { [[ $1 =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ]; } || usage
        seconds=$1
        ;;
esac
[ $# -le 1 ] || usage

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
jobs=${JOBS:-4}

mkdir -p "$build"
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV20_FUZZ=ON -DQV20_BUILD_BENCH=OFF -DQV20_WERROR=ON \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target qv20_fuzz_all -j"$jobs"

targets=$build/fuzz_targets.txt
if ! grep -q . "$targets"; then
    echo "no fuzz targets in $targets" >&2
    exit 1
fi

# The corpus and artifact folders are given relative to build/fuzz, as a person would type
# them: the targets that work in a scratch folder must still write there.
cd "$build"
status=0
summary=()
while read -r name binary target_len seeds generated; do
    [ -n "$name" ] || continue
    corpus=corpus/$name
    artifacts=artifacts/$name/
    log=$build/$name.log
    len=$max_len
    [ "$target_len" -lt "$len" ] && len=$target_len
    mkdir -p "$corpus" "$artifacts"
    if [ -n "$(ls -A "$corpus")" ]; then
        rm -rf "$corpus.min" && mkdir "$corpus.min"
        if "$binary" -merge=1 -max_len="$len" -timeout="$timeout" -rss_limit_mb=4096 \
            "$corpus.min" "$corpus" </dev/null >"$build/$name.merge.log" 2>&1; then
            rm -rf "$corpus" && mv "$corpus.min" "$corpus"
        else
            rm -rf "$corpus.min"
        fi
    fi
    dict=()
    [ -f "$(dirname "$seeds")/tokens.dict" ] && dict=(-dict="$(dirname "$seeds")/tokens.dict")
    echo "== fuzzing $name for $seconds s, inputs up to $len bytes"
    # New inputs go to the first folder, the build's own corpus; the seeds are only read.
    # libFuzzer cuts every input to max_len, also a seed that is larger (ctest replays the
    # seeds whole), so a short run stays fast whatever the seeds' size.
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$binary" -max_total_time="$seconds" -artifact_prefix="$artifacts" -print_final_stats=1 \
        -timeout="$timeout" -max_len="$len" -rss_limit_mb=4096 "${dict[@]}" \
        "$corpus" "$seeds" ${generated:+"$generated"} </dev/null 2>"$log"; then
        result="clean"
    else
        status=1
        result="FAILED (see $log and $build/$artifacts)"
        grep -E "ERROR|SUMMARY|Test unit written" "$log" >&2 || true
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-14s %12s executions %8s/s  %s' "$name" "${runs:-?}" "${rate:-?}" \
        "$result")")
done <"$targets"

echo "== fuzzing done: $seconds s per target, inputs up to $max_len bytes"
printf '%s\n' "${summary[@]}"
exit $status
