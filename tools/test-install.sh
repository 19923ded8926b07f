#!/usr/bin/env bash
# Checks the packaging: installs into a temporary prefix and builds and runs examples/ against it.
#
# Natively: build the library without tests, `cmake --install` into a prefix, check what the
# prefix holds, move it (the package must not remember where it was installed), then build the
# example host against the moved prefix once with find_package and once with pkg-config, and run
# both against the simulated ISP on the sample device. When the armhf cross toolchain and the
# armhf TinyXML are present the same is done for armhf; the binaries must be ARM ones, and they
# run under qemu-arm when it is there.
# Environment: JOBS=<n>, KEEP=1 keeps the temporary folder. Exit status 0 when every check passed.
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
work=$(mktemp -d "${TMPDIR:-/tmp}/sensor-install.XXXXXX")
if [ "${KEEP:-0}" = "1" ]; then
    echo "keeping $work"
else
    trap 'rm -rf "$work"' EXIT
fi

passed=0
failed=0
pass() {
    echo "ok   $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL $1"
    failed=$((failed + 1))
}
# check NAME COMMAND...: runs the command with its output in the log, counts the outcome.
check() {
    local name=$1
    shift
    local log="$work/log.$((passed + failed))"
    if "$@" >"$log" 2>&1; then
        pass "$name"
    else
        fail "$name"
        sed 's/^/     | /' "$log" | tail -40
    fi
}

# Files a host build needs from the prefix, relative to it.
expected_files() {
    echo lib/libsensorcontroller.so
    echo lib/libsensorcontroller.so.1
    echo lib/libhostplatform.so
    echo lib/libispsim.so
    echo lib/pkgconfig/sensorcontroller.pc
    echo lib/pkgconfig/sensorcontroller-ispsim.pc
    echo lib/cmake/sensorcontroller/sensorcontrollerConfig.cmake
    echo lib/cmake/sensorcontroller/sensorcontrollerConfigVersion.cmake
    echo lib/cmake/sensorcontroller/sensorcontrollerTargets.cmake
    echo lib/cmake/sensorcontroller/sensorcontrollerIspsimTargets.cmake
    echo include/sensorcontroller/isp.h
    echo include/sensorcontroller/ispsim/ispsim.h
    local header
    for header in "$src"/include/*.h "$src"/platform/host/*.h; do
        echo "include/sensorcontroller/$(basename "$header")"
    done
}

prefix_complete() {
    local prefix=$1 file status=0
    while read -r file; do
        [ -f "$prefix/$file" ] || { echo "missing: $file"; status=1; }
    done < <(expected_files)
    return $status
}

# A camera build installs runtime and development only: nothing of the simulator may come along.
device_prefix_without_simulator() {
    local build=$1 prefix=$2
    cmake --install "$build" --component runtime --prefix "$prefix" &&
        cmake --install "$build" --component development --prefix "$prefix" || return 1
    if ! [ -f "$prefix/lib/libsensorcontroller.so" ] || ! [ -f "$prefix/lib/libhostplatform.so" ] ||
        ! [ -f "$prefix/include/sensorcontroller/isp.h" ]; then
        echo "library or headers missing"
        return 1
    fi
    ! find "$prefix" -iname '*ispsim*' | grep .
}

# The installed package files must not point back into the source or build tree.
prefix_independent() {
    local prefix=$1 build=$2
    ! grep -rn -e "$src" -e "$build" "$prefix/lib/pkgconfig" "$prefix/lib/cmake"
}

# The library is built for the device: the ISP entry is left to the ISP library.
isp_entry_undefined() {
    local nm=$1 lib=$2
    "$nm" -D --undefined-only "$lib" | grep -q ' ia_ioctrl_v2$' &&
        ! "$nm" -D --defined-only "$lib" | grep -q ' ia_ioctrl_v2$'
}

# Debian's layout: the versioned soname with the development link, and no run path in any
# installed library.
soname_versioned() {
    local readelf=$1 prefix=$2
    "$readelf" -d "$prefix/lib/libsensorcontroller.so.1" | grep -q 'SONAME.*\[libsensorcontroller\.so\.1\]' &&
        [ "$(readlink "$prefix/lib/libsensorcontroller.so")" = libsensorcontroller.so.1 ]
}

no_run_path() {
    local readelf=$1 prefix=$2 lib status=0
    for lib in "$prefix"/lib/*.so*; do
        if "$readelf" -d "$lib" | grep -E 'RPATH|RUNPATH'; then
            echo "$lib has a run path"
            status=1
        fi
    done
    return $status
}

# Both include forms the README documents compile with the package's own flags.
include_forms_compile() {
    local cxx=$1 prefix=$2 form
    for form in '<ISensorController.h>' '<sensorcontroller/ISensorController.h>'; do
        printf '#include %s\nint main() { return SNS_SUCCESS; }\n' "$form" |
            "$cxx" -std=c++17 -fsyntax-only -x c++ - \
                $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags sensorcontroller) || return 1
    done
}

# The optional component: sensorctl and its sample device, run once from the prefix.
# It runs from the prefix without LD_LIBRARY_PATH (a run path relative to the program), makes the
# default root its --help names and says so, and its manual page renders.
sensorctl_component() {
    local build=$1 prefix=$2 home="$work/home-$(basename "$prefix")"
    cmake --install "$build" --component sensorctl --prefix "$prefix" || return 1
    [ -x "$prefix/bin/sensorctl" ] && [ -d "$prefix/share/sensorcontroller/device" ] || return 1
    local root="$home/.sensorctl/device"
    env -u LD_LIBRARY_PATH HOME="$home" "$prefix/bin/sensorctl" --help | grep -F "(default $root)" || {
        echo "--help does not name $root"
        return 1
    }
    local err
    err=$(env -u LD_LIBRARY_PATH HOME="$home" "$prefix/bin/sensorctl" --time 12:00 demo 2>&1 >/dev/null) || return 1
    echo "$err"
    [ "$err" = "sensorctl: made the device root $root from the ipc sample device" ] && [ -f "$root/mnt/mtd/code/config_file/sensor1_0.cfg" ] || {
        echo "the default root was not made as --help names it, or not said"
        return 1
    }
    MANPAGER=cat MANWIDTH=80 man -l "$prefix/share/man/man1/sensorctl.1" | grep -q '^       sensorctl \[options\] command'
}

# The optional ONVIF component: its library with the versioned soname, its header, and pkg-config
# flags that compile and link a host against it (from the moved prefix).
onvif_component() {
    local build=$1 prefix=$2 cxx=$3
    cmake --install "$build" --component onvif --prefix "$prefix" || return 1
    readelf -d "$prefix/lib/libsensoronvif.so.1" | grep -q 'SONAME.*\[libsensoronvif\.so\.1\]' &&
        [ "$(readlink "$prefix/lib/libsensoronvif.so")" = libsensoronvif.so.1 ] &&
        [ -f "$prefix/include/sensoronvif/SensorOnvif.h" ] &&
        [ -f "$prefix/lib/cmake/sensoronvif/sensoronvifConfig.cmake" ] || return 1
    printf '#include <SensorOnvif.h>\n#include <ISensorController.h>\nint main() { sensoronvif::Options o; return static_cast<int>(o.maxBodyBytes != 65536); }\n' |
        "$cxx" -std=c++17 -x c++ - -o "$work/onvif-host" \
            $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs sensoronvif) &&
        LD_LIBRARY_PATH="$prefix/lib" "$work/onvif-host"
}

elf_machine_is() {
    local file=$1 want=$2 machine
    machine=$(LC_ALL=C readelf -h "$file" | sed -n 's/^ *Machine: *//p')
    echo "$file: $machine"
    [[ "$machine" == *"$want"* ]]
}

# A device root with the sample device (ordinary camera) and the folders a camera has.
make_device_root() {
    local root=$1 folder
    for folder in /mnt/mtd/log /mnt/mtd/code/config_file /mnt/mtd/code/factory_setting \
        /mnt/mtd/hd1/program/config /tmp /hd1/moduleConfig/sensorConfig/style \
        /hd1/moduleConfig/sensorConfig/styleDiversity; do
        mkdir -p "$root$folder"
    done
    [ -d "$src/device/tree" ] && cp -r "$src/device/tree/." "$root/"
    cp "$src/device/machines/ipc/machineinfo.ini" "$root/mnt/mtd/code/factory_setting/" &&
        cp "$src/device/machines/ipc/moduleConfig.xml" "$root/hd1/moduleConfig/"
}

run_example() {
    local root=$1
    shift
    rm -rf "$root" && make_device_root "$root" || return 1
    local out
    out=$(env -u LD_LIBRARY_PATH SENSOR_ROOT="$root" "$@" 2>&1)
    local status=$?
    echo "$out"
    [ $status -eq 0 ] && echo "$out" | grep -q '^host_example: channel 1 brightness 63$'
}

build_library() {
    local build=$1
    shift
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENSOR_BUILD_TESTS=OFF "$@" &&
        cmake --build "$build" -j "$jobs"
}

# build_example DIR [cmake arguments...]: the example on its own, against an installed prefix.
build_example() {
    local build=$1
    shift
    cmake -S "$src/examples" -B "$build" "$@" && cmake --build "$build"
}

# install_and_build NAME NM READELF CXX [cmake toolchain arguments...]: builds, installs and moves the prefix.
install_and_build() {
    local name=$1 nm=$2 readelf=$3 cxx=$4
    shift 4
    local build="$work/build-$name" staged="$work/staged-$name" prefix="$work/prefix-$name"
    check "$name: configure and build the library" build_library "$build" "$@"
    check "$name: cmake --install into a prefix" cmake --install "$build" --prefix "$staged"
    check "$name: prefix holds libraries, headers, pkg-config and CMake files" prefix_complete "$staged"
    check "$name: package files do not point into the source or build tree" prefix_independent "$staged" "$build"
    check "$name: installed library leaves ia_ioctrl_v2 to the ISP library" \
        isp_entry_undefined "$nm" "$staged/lib/libsensorcontroller.so"
    check "$name: runtime and development components hold nothing of the simulator" \
        device_prefix_without_simulator "$build" "$work/device-$name"
    check "$name: versioned soname with the development link" soname_versioned "$readelf" "$staged"
    check "$name: installed libraries carry no run path" no_run_path "$readelf" "$staged"
    check "$name: both include forms compile with the pkg-config flags" include_forms_compile "$cxx" "$staged"
    mv "$staged" "$prefix"
}

# build_examples NAME [cmake toolchain arguments...]: the example through both finders.
build_examples() {
    local name=$1
    shift
    local prefix="$work/prefix-$name"
    check "$name: example builds with find_package" \
        build_example "$work/example-$name-cmake" -DCMAKE_PREFIX_PATH="$prefix" "$@"
    PKG_CONFIG_PATH="$prefix/lib/pkgconfig" check "$name: example builds with pkg-config" \
        build_example "$work/example-$name-pkgconfig" -DHOST_EXAMPLE_PKGCONFIG=ON "$@"
}

echo "== native"
install_and_build native nm readelf c++
build_examples native
check "native: sensorctl component runs the demo without LD_LIBRARY_PATH in the default root its --help names; its manual page renders" \
    sensorctl_component "$work/build-native" "$work/prefix-native"
check "native: onvif component installs its library, header, pkg-config and CMake files; a host links it" \
    onvif_component "$work/build-native" "$work/prefix-native" c++
for finder in cmake pkgconfig; do
    check "native: example ($finder) runs against the simulated ISP" \
        run_example "$work/root-native-$finder" "$work/example-native-$finder/host_example"
done

echo "== armhf"
if command -v arm-linux-gnueabihf-g++ >/dev/null && [ -f /usr/lib/arm-linux-gnueabihf/libtinyxml.so ] &&
    [ -f /usr/lib/arm-linux-gnueabihf/libnettle.so ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/arm-linux-gnueabihf.cmake")
    install_and_build armhf arm-linux-gnueabihf-nm arm-linux-gnueabihf-readelf arm-linux-gnueabihf-g++ \
        "${toolchain[@]}"
    check "armhf: installed library is an ARM binary" \
        elf_machine_is "$work/prefix-armhf/lib/libsensorcontroller.so" ARM
    build_examples armhf "${toolchain[@]}"
    for finder in cmake pkgconfig; do
        exe="$work/example-armhf-$finder/host_example"
        check "armhf: example ($finder) is an ARM binary" elf_machine_is "$exe" ARM
        if command -v qemu-arm >/dev/null; then
            check "armhf: example ($finder) runs under qemu-arm" \
                run_example "$work/root-armhf-$finder" \
                qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib "$exe"
        fi
    done
    command -v qemu-arm >/dev/null || echo "skipped: running the armhf example (no qemu-arm; tools/test-arm.sh installs it)"
else
    echo "skipped: armhf (no arm-linux-gnueabihf-g++, armhf TinyXML or armhf nettle; tools/test-arm.sh installs them)"
fi

echo "test-install: $passed passed, $failed failed"
[ $failed -eq 0 ]
