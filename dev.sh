#!/usr/bin/env bash
# Lumacue's developer entry point.
#   ./dev.sh run    install what is missing, build, start the program
#   ./dev.sh test   install what is missing, build with warnings as errors, run every test
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-svg-dev qtkeychain-qt6-dev
          libgl-dev qt6-qpa-plugins python3 openssl xvfb xauth apertium apertium-eng-spa)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
run)
    install_missing
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLUMACUE_BUILD_TESTS=OFF -DLUMACUE_BUILD_BENCH=OFF
    cmake --build build/release -j "$jobs" --target lumacue lumacue-cli
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found: starting Lumacue on a virtual screen (xvfb-run)." >&2
        exec xvfb-run -a build/release/bin/lumacue
    fi
    exec build/release/bin/lumacue
    ;;
test)
    install_missing
    cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMACUE_WERROR=ON
    cmake --build build/test -j "$jobs"
    cd build/test
    ctest --output-on-failure -j "$jobs"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
