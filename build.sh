#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Kelvano, then plays it or runs the tests.
#   bash build.sh play   # install, build, start the game offline on the built-in course
#   bash build.sh test   # install, build, run the whole test suite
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
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVANO_WERROR="$werror"
    cmake --build "$build_dir" --parallel "$(nproc)"
}

install_packages
build
case "$mode" in
    play) exec "$build_dir/kelvano" ;;
    test) ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" ;;
    *) echo "usage: bash build.sh play|test" >&2; exit 2 ;;
esac
