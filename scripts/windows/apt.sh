# A private apt configuration for fetching Debian's source packages (and the odd binary package)
# without touching the machine's own package lists: its sources list, lists and cache live under
# a folder of the caller's. The sources are those of the Debian mirror this machine already
# installs from; no other host is ever used.
# Sourced by scripts/windows-deps and scripts/windows/qt.

# The Debian mirror this machine installs from (deb822 or one-line sources), bookworm's main.
corvane_debian_mirror() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        uri=$(awk 'BEGIN{RS=""} /Suites:[^\n]*bookworm( |\n|$)/ && /Components:[^\n]*main/ {
                    if (match($0, /URIs:[ \t]*[^ \t\n]+/)) { s = substr($0, RSTART, RLENGTH);
                    sub(/URIs:[ \t]*/, "", s); print s; exit } }' "$f")
        [ -n "$uri" ] && { echo "$uri"; return; }
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        uri=$(awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                   if ($(i+1) == "bookworm") { print $i; exit } }' "$f")
        [ -n "$uri" ] && { echo "$uri"; return; }
    done
    return 1
}

# corvane_private_apt DIR: sets up DIR (sources list with deb and deb-src lines, lists, cache)
# once, fetches its package lists, and fills the array corvane_apt_options for apt-get.
corvane_private_apt() {
    local dir=$1 uri
    corvane_apt_options=(
        -o "Dir::Etc::SourceList=$dir/sources.list"
        -o "Dir::Etc::SourceParts=$dir/parts"
        -o "Dir::Etc::PreferencesParts=$dir/preferences.d"
        -o "Dir::State::Lists=$dir/lists"
        -o "Dir::Cache=$dir/cache"
        -o "APT::Sandbox::User=$(id -un)"
    )
    [ -f "$dir/.ready" ] && return 0
    if ! uri=$(corvane_debian_mirror); then
        echo "windows build: no Debian bookworm main source among this machine's apt sources" \
            "(/etc/apt/sources.list and /etc/apt/sources.list.d); add one to fetch Debian's" \
            "source packages" >&2
        return 1
    fi
    rm -rf "$dir"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/parts" \
        "$dir/preferences.d" "$dir/download"
    {
        echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri bookworm main"
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri bookworm main"
    } >"$dir/sources.list"
    apt-get "${corvane_apt_options[@]}" update -q >/dev/null
    touch "$dir/.ready"
}

# corvane_fetch_source DIR PACKAGE: the source package's files in DIR/download (checked by apt
# against the signed index).
corvane_fetch_source() {
    (cd "$1/download" && apt-get "${corvane_apt_options[@]}" source --download-only -q "$2" >/dev/null)
}

# corvane_fetch_binary DIR PACKAGE: one binary package's .deb in DIR/download, not installed.
corvane_fetch_binary() {
    (cd "$1/download" && apt-get "${corvane_apt_options[@]}" download -q "$2" >/dev/null)
}
