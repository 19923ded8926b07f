#!/bin/sh
# Installs the npm ONVIF client the end-to-end tests drive: node and npm from Debian unless the
# machine already has both commands, then the npm package onvif at the version the lock file pins,
# into the build folder (never into the tree). The Debian clients are among the Makefile's
# TEST_PACKAGES.
# Usage: tools/install-onvif-clients.sh BUILD_DIR
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: install-onvif-clients.sh BUILD_DIR}
pins="$src/tests/onvif_clients"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    sh "$src/tools/install-deps.sh" nodejs npm
fi

dest="$build/onvif-clients"
want=$(sed -n 's/^ *"onvif": *"\([^"]*\)".*/\1/p' "$pins/package.json")
have=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$dest/node_modules/onvif/package.json" 2>/dev/null || true)
if [ -n "$want" ] && [ "$have" = "$want" ] && cmp -s "$pins/package-lock.json" "$dest/package-lock.json"; then
    exit 0
fi
mkdir -p "$dest"
cp "$pins/package.json" "$pins/package-lock.json" "$dest/"
echo "installing npm onvif $want into $dest"
# npm ci installs exactly the lock file's versions and checks each package's integrity hash.
npm ci --prefix "$dest" --no-audit --no-fund --loglevel=error >/dev/null
