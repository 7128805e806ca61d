#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Kelvano, then plays it or runs the tests.
#   bash build.sh play   # install, build, start the game offline on the built-in course
#   bash build.sh test   # install, build, run the whole test suite, then the fuzz tests (clang build)
#   bash build.sh serve  # install, build, start kelvano-service on this machine (SQLite, local certificate)
#   bash build.sh play-online  # build the game against the service on this machine and start it
#   bash build.sh web    # build Qt for the browser once (cached), then the game into build-web/
#   bash build.sh web-online  # the same, online and taking a test service named by the page, into build-web-online/
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-play}"
build_dir="${KELVANO_BUILD_DIR:-build}"

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v '^\s*#' tools/debian-packages.txt | sed '/^\s*$/d')
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    local werror=OFF
    [ "${CI:-}" = "true" ] && werror=ON
    # Release here is RelWithDebInfo's -O2 without the debug information (-O3 differs in its warnings).
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${KELVANO_BUILD_TYPE:-RelWithDebInfo}" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKELVANO_WERROR="$werror"
    cmake --build "$build_dir" --parallel "$(nproc)"
}

# The fuzz targets in a clang build folder of their own: each runs for a minute, all at once (the
# time is wall-clock, so the machine's cores only change how far each one gets).
fuzz() {
    local fuzz_dir="${KELVANO_FUZZ_BUILD_DIR:-build-fuzz}"
    CXX=clang++-14 cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANO_FUZZ=ON \
        -DKELVANO_BUILD_CONTENT=OFF -DKELVANO_FUZZ_SECONDS="${KELVANO_FUZZ_SECONDS:-60}"
    cmake --build "$fuzz_dir" --parallel "$(nproc)" --target fuzz_targets
    ctest --test-dir "$fuzz_dir" -L fuzz --output-on-failure --parallel 16
}

# The game against `bash build.sh serve` on this machine: its own build folder, the service's host
# and port as the build's service host, and the service's self-signed certificate trusted for it.
play_online() {
    local data="${KELVANO_SERVICE_DATA:-$build_dir/service-data}"
    local port="${KELVANO_SERVICE_PORT:-8443}"
    local cert="$data/tls/localhost.pem"
    if [ ! -f "$cert" ]; then
        echo "No service certificate at $cert: start the service first with 'bash build.sh serve'." >&2
        exit 1
    fi
    local online_dir="$build_dir-online"
    cmake -S . -B "$online_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANO_ONLINE_ENABLED=ON \
        -DKELVANO_SERVICE_HOST="localhost:$port" -DKELVANO_SERVICE_CA="$(realpath "$cert")"
    cmake --build "$online_dir" --parallel "$(nproc)"
    exec "$online_dir/kelvano"
}

# The browser build: Qt for WebAssembly from Debian's sources, built once into a cache folder outside
# the tree (tools/web/build-qt.sh), then the game against the resource tree of the desktop build
# folder (its course pack and pictures are made by native tools).
web() {
    local cache="${KELVANO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvano-web}"
    local web_dir="${KELVANO_WEB_BUILD_DIR:-build-web}"
    KELVANO_WEB_CACHE="$cache" bash tools/web/build-qt.sh
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build_dir" --parallel "$(nproc)" --target web_course_pack kelvano_pictures kelvano_picture_font_file
    export EMSDK="$cache/emsdk" NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    "$cache/qt/bin/qt-cmake" -S . -B "$web_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
        -DKELVANO_WEB_RESOURCES="$(realpath "$build_dir/res")" -DKELVANO_WEB_PACK="$(realpath "$build_dir/res-web")" \
        -DKELVANO_WEB_MPG123="$cache/mpg123" \
        -DKELVANO_WEB_SOUNDTOUCH="$cache/soundtouch" \
        ${KELVANO_WEB_CMAKE_ARGS:-}
    cmake --build "$web_dir" --parallel "$(nproc)"
    # The forms a site serves (brotli, gzip), stored beside the files; serve.py hands them out.
    node tools/web/precompress.js "$web_dir"
    echo
    echo "The page is $web_dir/kelvano.html. Serve it on this machine with"
    echo "  python3 tools/web/serve.py $web_dir --port 8080"
    echo "and open http://127.0.0.1:8080/kelvano.html in a browser with WebGL (e.g. Debian's chromium)."
}

install_packages
if [ "$mode" = web ]; then
    web
    exit 0
fi
if [ "$mode" = web-online ]; then
    KELVANO_WEB_BUILD_DIR="${KELVANO_WEB_BUILD_DIR:-build-web-online}" \
        KELVANO_WEB_CMAKE_ARGS="-DKELVANO_ONLINE_ENABLED=ON -DKELVANO_SESSION_QA=ON ${KELVANO_WEB_CMAKE_ARGS:-}" web
    exit 0
fi
build
case "$mode" in
    play) exec "$build_dir/kelvano" ;;
    play-online) play_online ;;
    test)
        ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"
        fuzz
        ;;
    serve)
        data="${KELVANO_SERVICE_DATA:-$build_dir/service-data}"
        port="${KELVANO_SERVICE_PORT:-8443}"
        echo "Make an account at https://localhost:$port/ (trust $data/tls/localhost.pem) or with:"
        echo "  $build_dir/kelvano-service add-user --data $data NAME   (then type the password)"
        exec "$build_dir/kelvano-service" serve --data "$data" --listen "127.0.0.1:$port" ;;
    *) echo "usage: bash build.sh play|test|serve|play-online|web|web-online" >&2; exit 2 ;;
esac
