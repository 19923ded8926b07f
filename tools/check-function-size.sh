#!/usr/bin/env bash
# Every function of the library, its adapters, tools and bench within 60 lines (body, blanks and
# comments included), checked by Debian's clang-tidy on the build's own compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-size}
LIMIT=60
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DSENSOR_BUILD_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t files < <(git ls-files 'src/*.cpp' 'common/*.cpp' 'controls/*.cpp' 'onvif/*.cpp' 'platform/*.cpp' \
    'tools/*.cpp' 'bench/*.cpp')
config="{Checks: '-*,readability-function-size', WarningsAsErrors: '*',
         CheckOptions: [{key: readability-function-size.LineThreshold, value: $LIMIT}]}"
if run-clang-tidy -p "$BUILD" -quiet -j "$(nproc)" -config="$config" "${files[@]}" >"$BUILD/function-size.log" 2>&1; then
    echo "function size: ${#files[@]} files, every function within $LIMIT lines"
    exit 0
fi
sed 's/\x1b\[[0-9;]*m//g' "$BUILD/function-size.log" | grep -E 'error|lines including' >&2 || cat "$BUILD/function-size.log" >&2
echo "function size: the functions above are over $LIMIT lines (or clang-tidy failed: $BUILD/function-size.log)" >&2
exit 1
