#!/bin/sh
# The ISP entry must stay undefined in the library (a device links the vendor's) while the
# diagnostics globals and the debug-level reader are exported.
lib="$1"
symbols=$(nm -D --defined-only "$lib") || exit 1
undefined=$(nm -D --undefined-only "$lib") || exit 1
status=0
echo "$undefined" | grep -q ' ia_ioctrl_v2$' || { echo "ia_ioctrl_v2 is not undefined in $lib"; status=1; }
echo "$symbols" | grep -q ' ia_ioctrl_v2$' && { echo "ia_ioctrl_v2 is defined in $lib"; status=1; }
for name in updateDebugLevel g_nDebugLevel g_bEnAssert g_bShoWBeawayFalg; do
    echo "$symbols" | grep -q "$name" || { echo "$name is not exported by $lib"; status=1; }
done
[ $status -eq 0 ] && echo "library symbols: ok"
exit $status
