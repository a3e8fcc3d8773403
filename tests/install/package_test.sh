#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it declares and carries.
# Arguments: build folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.out" 2>&1) || fail "cpack: $(cat "$work/cpack.out")"
deb=$(ls "$work"/corvane_1.305_*.deb) || fail "no package was written"

dpkg-deb --info "$deb" >"$work/info"
grep -q '^ Package: corvane$' "$work/info" || fail "package name"
grep -q '^ Version: 1\.305$' "$work/info" || fail "version"
depends=$(grep '^ Depends:' "$work/info") || fail "no Depends"
for dep in libqt6widgets6 libqt6core6 qt6-qpa-plugins iputils-ping libzip4 libcsv3; do
    [[ "$depends" == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done
# The XML library is either a dependency or built in, and then its licence notice is shipped.
if [[ "$depends" != *libpugixml* ]]; then
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/corvane/copyright >"$work/copyright" \
        || fail "the XML library is built in, but the package has no copyright file"
    grep -q 'pugixml' "$work/copyright" && grep -q 'Permission is hereby granted' "$work/copyright" \
        || fail "the copyright file lacks the XML library's licence notice"
fi

dpkg-deb --contents "$deb" | awk '{print $NF}' >"$work/contents"
for file in ./usr/bin/corvane ./usr/bin/corvane-cli ./usr/libexec/corvane/Ethernet_Update \
    ./usr/share/corvane/LANGUAGE/Italiano.lng ./usr/share/corvane/LANGUAGE/Deutsch.lng \
    ./usr/share/corvane/LANGUAGE/Italiano.bmp ./usr/share/corvane/LANGUAGE/Deutsch.bmp \
    ./usr/share/applications/example.norvik.corvane.desktop \
    ./usr/share/metainfo/example.norvik.corvane.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/example.norvik.corvane.svg \
    ./usr/share/icons/hicolor/48x48/apps/example.norvik.corvane.png \
    ./usr/share/icons/hicolor/256x256/apps/example.norvik.corvane.png \
    ./usr/share/man/man1/corvane-cli.1; do
    grep -qxF "$file" "$work/contents" || fail "$file is not in the package"
done
# Nothing of the test suite or the benchmarks is packaged.
! grep -q -e _tests -e _bench -e '/include/' "$work/contents" || fail "test or development files are packaged"
echo "package $(basename "$deb"): control data and contents are sound"
