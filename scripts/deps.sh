# Debian packages the build, the tests and the package need, and a function that installs the
# missing ones.
# Sourced by scripts/test, scripts/start, scripts/package, scripts/fuzz and scripts/tidy.

CORVANE_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libpugixml-dev libcli11-dev nlohmann-json3-dev libzip-dev libcsv-dev
    # libzip's CMake package refuses to load unless its three tools are installed too.
    zipcmp zipmerge ziptool
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-translations-l10n
    libmosquitto-dev libssl-dev
    iputils-ping
    dpkg-dev desktop-file-utils appstream
    locales
    mosquitto openssl
)

# Only for scripts/bench: the instruction count and the start-up under an X server.
CORVANE_BENCH_PACKAGES=(valgrind xvfb xauth)

# Only for scripts/test-windows and scripts/package-windows: the mingw-w64 cross compiler (POSIX
# threads) and Wine to run the Windows programs; the Qt host tools (moc, rcc, uic) and Qt's
# translations; Xvfb, xdotool, xwininfo and ImageMagick to start the configurator on a screen
# and capture it; DejaVu Sans, which stands in for Verdana under Wine; makensis for the installer;
# mosquitto and openssl for the broker the Windows broker tests connect to; Debian's libzip,
# libcsv and OpenSSL packages for their licence notices, which go with the Windows programs
# that carry those libraries. Qt, pugixml, zlib, libzip, libcsv, libmosquitto, OpenSSL and the
# rest are built for Windows from Debian's source packages.
CORVANE_WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix wine64
    cmake ninja-build ccache dpkg-dev xz-utils
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    libcli11-dev nlohmann-json3-dev googletest
    xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
    nsis
    mosquitto openssl
    libzip4 libcsv3 libssl3
)

# Only for scripts/fuzz: clang with its libFuzzer and sanitizer runtimes.
CORVANE_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# Only for scripts/tidy: the static checks.
CORVANE_TIDY_PACKAGES=(clang-tidy-14)

corvane_install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]} (run as root to install them)" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine may have no package lists yet; fetch them only when the install needs them.
    apt-get install -y -q --no-install-recommends "${missing[@]}" \
        || { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; }
}
