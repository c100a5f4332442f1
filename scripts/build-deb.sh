#!/usr/bin/env bash
# Builds the Debian binary package from the working tree's tracked files (dpkg-buildpackage -b -us -uc in a
# scratch copy, build-deb/src) into build-deb/, then checks it with lintian, which must report no errors.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
version=$(dpkg-parsechangelog -S Version)
out=$PWD/build-deb
# The same scratch path every time, so that the compiler cache knows the files again.
work=$out/src
rm -rf "$work"

source=$work/quorvel-$version
mkdir -p "$source"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$source"

# debhelper gives the build a HOME of its own; the compiler cache stays where it is.
if command -v ccache >/dev/null; then
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR
fi
export DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}"
(cd "$source" && dpkg-buildpackage -b -us -uc)

mkdir -p "$out"
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out"/
deb=$(ls "$out"/quorvel_"$version"_*.deb)
echo "== lintian $deb"
lintian --fail-on error --info "$deb"
echo "Built $deb"
