#!/usr/bin/env bash
# Fails when a source file includes a header of a layer it may not use, or Qt where Qt is not
# linked: the layer rule of docs/ARCHITECTURE.md, read from the CMake targets.
#   include_rules.sh SOURCE-ROOT
set -u
root=${1:?usage: include_rules.sh SOURCE-ROOT}
status=0

# check PATH ALLOWED QT: every #include "<folder>/..." under PATH names one of the ALLOWED
# folders (a regular expression), and with QT=no no Qt header is included.
check() {
    local path=$root/$1 allowed=$2 qt=$3 found
    [ -e "$path" ] || return 0
    found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_]+/' "$path" |
        grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)/")
    if [ -n "$found" ]; then
        printf '%s\n' "$found" | sed "s#^$root/##; s#\$#   <- $1 may include only $allowed#"
        status=1
    fi
    [ "$qt" = no ] || return 0
    found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$path")
    if [ -n "$found" ]; then
        printf '%s\n' "$found" | sed "s|^$root/||; s|\$|   <- $1 is built without Qt|"
        status=1
    fi
}

check src/core core no

# Inside core the folders form one order, lowest first: each may include only itself and the
# folders before it, so no folder loop can form. A folder missing from the order is refused
# until it is given its place.
core_order=(common text files fleet image commsettings dali mqtt monitor check update archive shell)
check_core_order() {
    local below="" folder name found
    for folder in "${core_order[@]}"; do
        below=${below:+$below|}$folder
        [ -d "$root/src/core/$folder" ] || continue
        found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/[A-Za-z_]+/' \
            "$root/src/core/$folder" | grep -vE "#[[:space:]]*include[[:space:]]*\"core/($below)/")
        if [ -n "$found" ]; then
            printf '%s\n' "$found" |
                sed "s#^$root/##; s#\$#   <- core/$folder may include only core/{${below//|/,}}#"
            status=1
        fi
    done
    for folder in "$root"/src/core/*/; do
        [ -d "$folder" ] || continue
        name=$(basename "$folder")
        if ! printf '%s\n' "${core_order[@]}" | grep -qx "$name"; then
            echo "src/core/$name   <- has no place in the order of core's folders"
            status=1
        fi
    done
}
check_core_order
check src/broker 'core|broker' no
check src/platform 'core|platform' yes
check src/ui 'core|platform|broker|ui' yes
check src/app/layout.h 'core|app' no
check src/app/layout.cpp 'core|app' no
check src/app/main.cpp 'core|platform|ui|app' yes
check src/cli 'core|broker|app|cli' no
# The tools use core only, but for the converter's stand-in: an MQTT client like the broker
# test, it shares the broker layer's TLS set-up.
for folder in "$root"/tools/*/; do
    [ -d "$folder" ] || continue
    name=$(basename "$folder")
    if [ "$name" = converter_sim ]; then
        check "tools/$name" 'core|broker' no
    else
        check "tools/$name" 'core' no
    fi
done
exit $status
