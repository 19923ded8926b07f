#!/bin/sh
# The library exports its interface and nothing else: every defined dynamic symbol must be one of
# the names in library_symbols.txt, and the ISP entry must stay undefined (a device links the
# vendor's). Usage: library_symbols.sh <library> <allowed-names file> [--no-isp]
# (--no-isp: a library above the controller, such as the ONVIF adapter, reaches no ISP itself.)
lib="$1"
allowed="$2"
isp="${3-}"
defined=$(nm -DC --defined-only "$lib" | sed 's/^[0-9a-f]* [A-Za-z] //' | LC_ALL=C sort -u) || exit 1
undefined=$(nm -D --undefined-only "$lib") || exit 1
status=0
[ "$isp" = "--no-isp" ] || echo "$undefined" | grep -q ' ia_ioctrl_v2$' || { echo "ia_ioctrl_v2 is not undefined in $lib"; status=1; }
list=$(grep -v '^#' "$allowed" | LC_ALL=C sort -u)
extra=$(printf '%s\n' "$defined" | LC_ALL=C comm -23 - /dev/fd/3 3<<LIST
$list
LIST
)
missing=$(printf '%s\n' "$list" | LC_ALL=C comm -23 - /dev/fd/3 3<<LIST
$defined
LIST
)
if [ -n "$extra" ]; then
    echo "exported but not part of the interface:"
    echo "$extra" | sed 's/^/  /'
    status=1
fi
if [ -n "$missing" ]; then
    echo "part of the interface but not exported:"
    echo "$missing" | sed 's/^/  /'
    status=1
fi
[ $status -eq 0 ] && echo "library symbols: $(echo "$defined" | wc -l) names, all of the interface"
exit $status
