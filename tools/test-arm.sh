#!/usr/bin/env bash
# Cross-builds the library, its platform layers, sensorctl and the tests for ARM and runs the suite under qemu.
#
# Usage: tools/test-arm.sh [armhf|aarch64]   (default armhf)
# Environment: BUILD=<dir> (default build-<arch>), JOBS=<n> (default nproc).
# Tests see SENSOR_TEST_EMULATOR, the command line that runs a target program under qemu.
# As root it installs what is missing from Debian (the target architecture, the cross compiler,
# the target's TinyXML, GoogleTest and libedit, qemu-user); otherwise it names the packages and stops.
set -euo pipefail

arch=${1:-armhf}
case "$arch" in
    armhf) triple=arm-linux-gnueabihf deb_arch=armhf qemu=qemu-arm ;;
    aarch64 | arm64) arch=aarch64 triple=aarch64-linux-gnu deb_arch=arm64 qemu=qemu-aarch64 ;;
    *)
        echo "usage: $0 [armhf|aarch64]" >&2
        exit 2
        ;;
esac

src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build-$arch}
case "$build" in /*) ;; *) build="$src/$build" ;; esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# What the run needs, as Debian package names; the cross compiler and qemu count when their
# commands are there, whichever package brought them. tools/install-deps.sh checks the packages
# (a bare name for this machine's architecture) and installs what is missing as root.
packages=(cmake make pkg-config "libtinyxml-dev:$deb_arch" "libgtest-dev:$deb_arch" "libedit-dev:$deb_arch"
    "nettle-dev:$deb_arch" nlohmann-json3-dev)
command -v "$triple-g++" >/dev/null || packages+=("g++-$triple")
command -v "$qemu" >/dev/null || packages+=(qemu-user)

if ! dpkg --print-foreign-architectures | grep -qx "$deb_arch"; then
    if [ "$(id -u)" != "0" ]; then
        echo "the $arch run needs the Debian architecture $deb_arch:"
        echo "  first: sudo dpkg --add-architecture $deb_arch && sudo apt-get update"
        echo "  then:  sudo apt-get install ${packages[*]}"
        exit 1
    fi
    echo "adding the Debian architecture $deb_arch"
    dpkg --add-architecture "$deb_arch"
fi
# Without recommends: qemu-user's would register binfmt handlers on the machine.
sh "$src/tools/install-deps.sh" --no-install-recommends "${packages[@]}"

echo "cross-building for $arch in $build"
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/$triple.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSENSOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Refuse to report a pass for binaries of the wrong machine.
lib="$build/libsensorcontroller.so"
if command -v file >/dev/null; then
    file -L "$lib"
fi
case "$arch" in
    armhf) want='ARM' ;;
    aarch64) want='AArch64' ;;
esac
machine=$(LC_ALL=C readelf -h "$lib" 2>/dev/null | sed -n 's/^ *Machine: *//p' || true)
if [ -n "$machine" ] && ! echo "$machine" | grep -q "$want"; then
    echo "$lib is built for '$machine', not $arch" >&2
    exit 1
fi

# ctest runs each test binary through the emulator; a test that starts a target program itself
# (its own binary again, or sensorctl) cannot exec it directly on this machine and prefixes this.
export SENSOR_TEST_EMULATOR="$qemu -L /usr/$triple -E LD_LIBRARY_PATH=/usr/$triple/lib"

echo "running the suite under $qemu"
cd "$build"
ctest --output-on-failure -j "$jobs"
