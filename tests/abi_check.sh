#!/bin/sh
# The exported interface of the library against its recorded libabigail baseline: any change of a
# function, variable or type of the interface (added names included) fails until the baseline is
# updated on purpose, with `make abi-baseline`, in the same commit.
# Usage: abi_check.sh <library> <baseline>
lib="$1"
baseline="$2"
if ! command -v abidiff >/dev/null; then
    echo "abidiff missing (Debian: abigail-tools; make deps-test installs it)"
    exit 1
fi
abidiff --no-show-locs "$baseline" "$lib"
status=$?
[ $status -eq 0 ] && echo "abi: interface as recorded in $baseline"
exit $status
