# What the Windows scripts share: the build folder, Wine with a prefix of its own, the libraries
# built for Windows, and the cross build's configuration. Sourced by scripts/test-windows and
# scripts/package-windows, from the checkout's top folder.

. scripts/deps.sh
corvane_install_packages "${CORVANE_WINDOWS_PACKAGES[@]}"

# Everything lands in build-windows/ (CORVANE_WINDOWS_BUILD_DIR): the libraries built for
# Windows, the builds and a private Wine prefix.
corvane_top=$(realpath -m "${CORVANE_WINDOWS_BUILD_DIR:-build-windows}")
corvane_wine=/usr/lib/wine/wine64
corvane_qt=$corvane_top/qt6-mingw-6.4.2
export WINEPREFIX=$corvane_top/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Qt, pugixml, GoogleTest and the header-only libraries, then libmosquitto and OpenSSL for the
# broker test, each built once, all through one private apt configuration.
corvane_windows_deps() {
    ./scripts/windows-deps "$corvane_top/deps" "$corvane_top/deps-work" "$corvane_qt"
    CORVANE_APT_DIR=$corvane_top/deps-work/apt \
        scripts/windows/broker-libs "$corvane_top/broker" "$corvane_top/deps-work/broker"
}

# corvane_windows_configure BUILD_DIR BUILD_TYPE [CMAKE OPTIONS...]
corvane_windows_configure() {
    local dir=$1 type=$2
    shift 2
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DCORVANE_WINDOWS_DEPS="$corvane_top/deps;$corvane_top/broker;$corvane_qt" -DCMAKE_PREFIX_PATH="$corvane_qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$corvane_wine" \
        -DCORVANE_WITH_QT=ON -DCORVANE_WITH_BROKER=ON -DCORVANE_BUILD_BENCH=OFF "${launcher[@]}" "$@" ${CORVANE_CMAKE_ARGS:-}
}

# The Wine prefix: a first start creates it (about half a minute); later runs find it ready.
# Wine has no Verdana, the windows' font: DejaVu Sans, the face drawn in its place, comes from
# the machine's fonts (fonts-dejavu-core), which Wine lists as well.
corvane_wine_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$corvane_wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w
    fi
}

# One Wine server for the whole run, with Wine's own services started here, their output going
# nowhere. Started by a test instead, they would keep that test's output open, and ctest would
# wait for them as long as the server lives.
corvane_wine_server() {
    /usr/lib/wine/wineserver -p 2>/dev/null || true
    "$corvane_wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
    trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
}
