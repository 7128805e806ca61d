#!/usr/bin/env bash
# Builds Qt for WebAssembly (qtbase, qtshadertools, qtmultimedia), mpg123 and SoundTouch from Debian's source
# packages, once, into a cache folder outside the source tree. Later runs find the stamps and return.
#   tools/web/build-qt.sh        prints nothing but progress; the cache folder is KELVANO_WEB_CACHE
#   or ${XDG_CACHE_HOME:-~/.cache}/kelvano-web.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${KELVANO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvano-web}"
jobs="${KELVANO_WEB_JOBS:-$(nproc)}"
mkdir -p "$cache"
cache="$(cd "$cache" && pwd)"
src="$cache/src"
prefix="$cache/qt"
log="$cache/logs"
mkdir -p "$src" "$log"

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed '/^\s*$/d')
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get source needs a deb-src line; Debian 12 ships none.
add_source_line() {
    if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        return 0
    fi
    echo "Adding a deb-src line for bookworm"
    $sudo_cmd tee /etc/apt/sources.list.d/kelvano-web-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    $sudo_cmd apt-get update -qq
}

# The tarballs only: mpg123's signature file is not served, which makes `apt-get source` fail as a
# whole, and the Debian patches are for Debian's own desktop build.
fetch_sources() {
    [ -f "$src/.fetched" ] && return 0
    add_source_line
    (
        cd "$src"
        for p in qt6-base qt6-shadertools qt6-multimedia mpg123 soundtouch; do
            apt-get source --download-only -qq "$p" 2>&1 | grep -v 'unsandboxed\|\.asc' || true
        done
        for f in *.orig.tar.*; do
            [ -f "$f" ] || continue
            echo "Unpacking $f"
            tar xf "$f"
        done
    )
    for d in qtbase-everywhere-src-6.4.2 qtshadertools-everywhere-src-6.4.2 qtmultimedia-everywhere-src-6.4.2 \
        mpg123-1.31.2 soundtouch; do
        [ -d "$src/$d" ] || { echo "Missing source folder $src/$d" >&2; exit 1; }
    done
    touch "$src/.fetched"
}

# Qt's configure looks for an emsdk; Debian's emscripten is laid out differently, so an emsdk-shaped
# folder points at it.
make_emsdk() {
    local e="$cache/emsdk"
    mkdir -p "$e/upstream/emscripten"
    printf "EMSCRIPTEN_ROOT = 'upstream/emscripten'\n" >"$e/.emscripten"
    ln -sfn /usr/bin/emcc "$e/upstream/emscripten/emcc"
    ln -sfn /usr/bin/em++ "$e/upstream/emscripten/em++"
    ln -sfn /usr/share/emscripten/cmake "$e/upstream/emscripten/cmake"
    ln -sfn /usr/share/emscripten/emscripten-version.txt "$e/upstream/emscripten/emscripten-version.txt"
}

toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

step() { # name, then the command; the output goes to a log, the stamp marks it done
    local name="$1"
    shift
    [ -f "$cache/.done-$name" ] && return 0
    echo "Building $name for the web (log: $log/$name.log)"
    local started=$SECONDS
    if ! "$@" >"$log/$name.log" 2>&1; then
        echo "Building $name failed; the end of its log:" >&2
        tail -n 30 "$log/$name.log" >&2
        exit 1
    fi
    echo "  $name done in $((SECONDS - started)) s"
    touch "$cache/.done-$name"
}

build_qtbase() {
    patch_error_bodies
    rm -rf "$cache/build/qtbase"
    mkdir -p "$cache/build/qtbase"
    cd "$cache/build/qtbase"
    "$src/qtbase-everywhere-src-6.4.2/configure" -prefix "$prefix" -platform wasm-emscripten \
        -qt-host-path /usr -release -static -nomake examples -nomake tests \
        -no-feature-sql -no-feature-testlib -no-feature-dbus -no-feature-printsupport \
        -- -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    cmake --build . --parallel "$jobs"
    cmake --install .
}

build_module() { # source folder
    local name
    name="$(basename "$1" | sed 's/-everywhere.*//')"
    rm -rf "$cache/build/$name"
    mkdir -p "$cache/build/$name"
    cd "$cache/build/$name"
    # Qt's toolchain would take Emscripten's from the emsdk-shaped folder, which cannot find Debian's
    # compiler from there: Debian's own is named.
    "$prefix/bin/qt-configure-module" "$1" -- -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain"
    cmake --build . --parallel "$jobs"
    cmake --install .
}

# mpg123's CMake port, static, decoder only. Its checks of type sizes need CheckTypeSize, which the
# port forgets to include, and cannot run a wasm program, so the sizes of wasm32 are given.
build_mpg123() {
    local s="$src/mpg123-1.31.2/ports/cmake"
    grep -q 'include(CheckTypeSize)' "$s/src/CMakeLists.txt" ||
        sed -i '1i include(CheckTypeSize)' "$s/src/CMakeLists.txt"
    rm -rf "$cache/build/mpg123"
    cmake -S "$s" -B "$cache/build/mpg123" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/mpg123" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF -DNO_MOREINFO=ON -DCHECK_MODULES=OFF \
        -DSIZEOF_LONG=4 -DSIZEOF_OFF_T=8 -DHAVE_SIZEOF_LONG=TRUE -DHAVE_SIZEOF_OFF_T=TRUE \
        -DCMAKE_POLICY_DEFAULT_CMP0077=NEW
    cmake --build "$cache/build/mpg123" --parallel "$jobs"
    cmake --install "$cache/build/mpg123"
}

# SoundTouch, static, its float build; -Ofast is not an optimisation level Emscripten knows.
build_soundtouch() {
    local s="$src/soundtouch"
    sed -i 's/set(COMPILE_OPTIONS -Ofast)/set(COMPILE_OPTIONS -O3)/' "$s/CMakeLists.txt"
    rm -rf "$cache/build/soundtouch"
    cmake -S "$s" -B "$cache/build/soundtouch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/soundtouch" -DBUILD_SHARED_LIBS=OFF \
        -DSOUNDSTRETCH=OFF -DNEON=OFF -DOPENMP=OFF
    cmake --build "$cache/build/soundtouch" --parallel "$jobs"
    cmake --install "$cache/build/soundtouch"
}

# The browser's network layer drops the body of an answer with an error status (4xx, 5xx), where the
# service's JSON answer says why ("login_required"); the game reads that body as on the desktop. The
# body is there (emscripten keeps it for errors too): hand it over before the error is told.
patch_error_bodies() {
    python3 - "$src/qtbase-everywhere-src-6.4.2/src/network/access/qnetworkreplywasmimpl.cpp" <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
start = text.index("void QNetworkReplyWasmImplPrivate::downloadFailed")
anchor = "            QByteArray statusText(fetch->statusText);\n"
at = text.index(anchor, start)
mark = "            // kelvano: the error's body\n"
if mark not in text:
    text = (text[:at] + mark + "            if (fetch->numBytes > 0 && fetch->data)\n"
            "                reply->dataReceived(QByteArray(fetch->data, int(fetch->numBytes)), int(fetch->numBytes));\n"
            + text[at:])
    open(path, "w").write(text)
PY
}
# For a Qt built before the mend: the network library again.
keep_error_bodies() {
    patch_error_bodies
    cmake --build "$cache/build/qtbase" --parallel "$jobs" --target Network
    cmake --install "$cache/build/qtbase"
}

install_packages
fetch_sources
make_emsdk
export EMSDK="$cache/emsdk"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
step qtbase build_qtbase
step qtnetwork-error-bodies keep_error_bodies
step qtshadertools build_module "$src/qtshadertools-everywhere-src-6.4.2"
step qtmultimedia build_module "$src/qtmultimedia-everywhere-src-6.4.2"
step mpg123 build_mpg123
step soundtouch build_soundtouch
echo "Qt for the web is in $prefix"
