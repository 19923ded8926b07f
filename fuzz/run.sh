#!/bin/sh
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for the given seconds.
# Usage: fuzz/run.sh [seconds per target, default 60] [target ...]
# Each target runs in its own device root; new inputs go to build-fuzz/run/<target>/corpus, so the
# checked-in seeds in fuzz/corpus/<target>/ stay as they are. A crash leaves its input in
# build-fuzz/artifacts/ and makes the script fail once every target has run.
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$top/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

command -v clang++ >/dev/null 2>&1 || { echo "fuzz: clang++ is missing (Debian package clang)"; exit 1; }
cmake -S "$top/fuzz" -B "$build" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -g" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cd "$top/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
fi

mkdir -p "$build/artifacts"
failed=""
printf '%-22s %12s %10s %8s %s\n' target executions exec/s corpus result
for name in $targets; do
    work="$build/run/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/root"
    seeds="$top/fuzz/corpus/$name"
    mkdir -p "$seeds"
    dict=""
    case $name in
        style_merge_fuzz | dynamic_style_fuzz | module_list_fuzz | onvif_request_fuzz) dict="-dict=$top/fuzz/xml.dict" ;;
    esac
    result=ok
    SENSOR_ROOT="$work/root" \
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$build/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -close_fd_mask=1 -artifact_prefix="$build/artifacts/$name-" $dict \
        "$work/corpus" "$seeds" >"$work/log" 2>&1 || result=FAILED
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -n 1)
    units=$(ls "$work/corpus" | wc -l)
    printf '%-22s %12s %10s %8s %s\n' "$name" "${runs:-?}" "${rate:-?}" "$units" "$result"
    if [ "$result" != ok ]; then
        failed="$failed $name"
        grep -E 'ERROR|runtime error|SUMMARY|Test unit written|deadly signal|timeout' "$work/log" | head -n 20
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed (logs in $build/run/<target>/log, inputs in $build/artifacts/)"
    exit 1
fi
echo "fuzz: every target ran ${seconds}s without a finding"
