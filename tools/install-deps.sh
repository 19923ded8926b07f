#!/bin/sh
# Installs the Debian packages the build needs when run as root; otherwise names the missing ones.
# A bare name means the package of this machine's architecture (or an architecture-independent
# one): dpkg-query of a bare name also answers for a foreign instance, such as the armhf TinyXML
# that the ARM run installs, which cannot stand in for the native one. A name with ":<arch>"
# asks for that architecture only.
# Usage: tools/install-deps.sh [--no-install-recommends] package...
native=$(dpkg --print-architecture)
apt_options=""
if [ "${1-}" = "--no-install-recommends" ]; then
    apt_options=$1
    shift
fi

installed() {
    case "$1" in
        *:*) dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -qx "install ok installed" ;;
        *) dpkg-query -W -f='${Architecture} ${Status}\n' "$1" 2>/dev/null |
            grep -Eqx "($native|all) install ok installed" ;;
    esac
}

missing=""
for pkg in "$@"; do
    installed "$pkg" || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = "0" ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq $apt_options $missing >/dev/null || exit 1
else
    echo "missing Debian packages:$missing"
    echo "install them with: sudo apt-get install$missing"
    exit 1
fi
