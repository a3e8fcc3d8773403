#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a user would: the installed
# corvane-cli compiles a sample project, finds the shipped translations, and the menu entry and
# the metainfo pass their validators. Arguments: build folder, source folder.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
# The user's home is a temporary one: the installed layout writes nothing outside the test.
export HOME=$work/home XDG_DATA_HOME=
mkdir -p "$HOME"

app_id=example.norvik.corvane
for file in bin/corvane-cli libexec/corvane/Ethernet_Update \
    share/corvane/LANGUAGE/Italiano.lng share/corvane/LANGUAGE/Italiano.bmp \
    share/corvane/LANGUAGE/Deutsch.lng share/corvane/LANGUAGE/Deutsch.bmp \
    share/corvane/LANGUAGE/English.lng share/man/man1/corvane-cli.1; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done

[ "$("$prefix/bin/corvane-cli" --version)" = "corvane-cli 1.305" ] || fail "corvane-cli --version"

project=$work/Plant
cp -r "$source/tests/data/golden/mqtt_topics" "$project"
rm -rf "$project/bin"
"$prefix/bin/corvane-cli" compile "$project" >"$work/compile.out" || fail "compile: $(cat "$work/compile.out")"
for bank in 1 2 3; do
    [ -s "$project/bin/bank$bank.bin" ] || fail "bank$bank.bin was not written"
done

# The installed tool lists the shipped languages; a user's file of the same name wins.
"$prefix/bin/corvane-cli" texts --language Italiano >"$work/it.lng" 2>"$work/it.err"
grep -qx 'STR15 = Nuova configurazione' "$work/it.lng" || fail "texts --language Italiano: $(cat "$work/it.err")"
mkdir -p "$HOME/.local/share/corvane/LANGUAGE"
printf 'STR15 = Mia configurazione\n' >"$HOME/.local/share/corvane/LANGUAGE/Italiano.lng"
"$prefix/bin/corvane-cli" texts --language Italiano >"$work/mine.lng"
grep -qx 'STR15 = Mia configurazione' "$work/mine.lng" \
    || fail "the user's language file does not take precedence"

if [ -x "$prefix/bin/corvane" ]; then
    [ "$("$prefix/bin/corvane" --version)" = "corvane 1.305" ] || fail "corvane --version"
    for file in share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
        share/icons/hicolor/scalable/apps/$app_id.svg share/icons/hicolor/48x48/apps/$app_id.png \
        share/icons/hicolor/256x256/apps/$app_id.png share/man/man1/corvane.1; do
        [ -f "$prefix/$file" ] || fail "$file is not installed"
    done
    desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/as.out" \
        || fail "appstreamcli validate: $(cat "$work/as.out")"
fi
echo "installed into a temporary prefix: programs, languages, menu entry, metainfo and manual pages are sound"
