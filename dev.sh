#!/usr/bin/env bash
# Lumacue's developer entry point.
#   ./dev.sh run    install what is missing, build, start the program
#   ./dev.sh package  install what is missing, build a release, make the Debian package
#   ./dev.sh test   install what is missing, build with warnings as errors, run every test
#   ./dev.sh sanitize [REGEX]
#                   build the tests (those whose name REGEX matches) with AddressSanitizer and
#                   UndefinedBehaviorSanitizer in build/sanitize and run them
#   ./dev.sh fuzz [SECONDS]
#                   install clang if missing, build the libFuzzer targets in build/fuzz
#                   and run each for SECONDS (default 60), printing its executions
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools qt6-svg-dev qtkeychain-qt6-dev libqt6sql6-sqlite
          libgl-dev qt6-qpa-plugins python3 openssl xvfb xauth apertium apertium-eng-spa)
# ffprobe and ffmpeg read the subtitle tracks of videos, in the program and its tests.
packages+=(ffmpeg)
# For the package and its tests: validators of the desktop files, groff for the
# manual page, dpkg-shlibdeps (dpkg-dev) and file for the package's Depends.
packages+=(desktop-file-utils appstream groff-base man-db dpkg-dev file)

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

# One Release tree for run and package, so the program is built once for both.
# Debian's own hardening flags (dpkg-buildflags with every hardening feature:
# _FORTIFY_SOURCE=2, the stack protector, relro and bind-now) go into it.
release_tree() {
    local cppflags cxxflags ldflags
    cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
    # Without -g: the package is stripped anyway.
    cxxflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_STRIP=-g dpkg-buildflags --get CXXFLAGS)
    ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLUMACUE_BUILD_TESTS=OFF -DLUMACUE_BUILD_BENCH=OFF \
        "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
        "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
    cmake --build build/release -j "$jobs" "$@"
}

case "${1:-}" in
run)
    install_missing
    release_tree --target lumacue lumacue-cli
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found: starting Lumacue on a virtual screen (xvfb-run)." >&2
        exec xvfb-run -a build/release/bin/lumacue
    fi
    exec build/release/bin/lumacue
    ;;
package)
    install_missing
    release_tree
    rm -f build/release/lumacue_*.deb
    (cd build/release && cpack -G DEB)
    deb=$(ls build/release/lumacue_*.deb)
    echo "Install it with: sudo apt install ./$deb" >&2
    ;;
test)
    # The window-manager test: openbox on Xvfb, xdotool to press keys and
    # click the frame's buttons, xprop to see openbox ready.
    packages+=(openbox xdotool x11-utils)
    install_missing
    cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMACUE_WERROR=ON
    cmake --build build/test -j "$jobs"
    cd build/test
    ctest --output-on-failure -j "$jobs"
    ;;
sanitize)
    regex="${2:-}"
    install_missing
    # -O1 keeps the sanitized tests quick to build and to run; -g1 gives the
    # reports their lines.
    cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
        -DLUMACUE_SANITIZE=ON -DLUMACUE_WERROR=ON -DLUMACUE_BUILD_BENCH=OFF
    if [ -z "$regex" ]; then
        cmake --build build/sanitize -j "$jobs"
    else
        # Each test is the executable of its name; lumacue-cli for those that start it.
        mapfile -t tests < <(cd build/sanitize && ctest -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: //p')
        [ ${#tests[@]} -gt 0 ] || { echo "no test matches $regex" >&2; exit 2; }
        cmake --build build/sanitize -j "$jobs" --target lumacue-cli "${tests[@]}"
    fi
    # The first report ends the test, so it fails and says where. Qt and
    # fontconfig keep caches for the process's lifetime that LeakSanitizer
    # would count as leaks on every exit: leaks are not looked for.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=0:strict_string_checks=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}"
    cd build/sanitize
    ctest --output-on-failure -j "$jobs" ${regex:+-R "$regex"}
    ;;
fuzz)
    seconds="${2:-60}"
    case "$seconds" in '' | *[!0-9]*) echo "usage: $0 fuzz [SECONDS]" >&2; exit 2 ;; esac
    packages+=(clang libclang-rt-14-dev)
    install_missing
    # Every fuzz/fuzz_NAME.cpp is a target.
    targets=()
    for f in fuzz/fuzz_*.cpp; do
        t=${f#fuzz/fuzz_}
        targets+=("${t%.cpp}")
    done
    cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DLUMACUE_FUZZ=ON -DLUMACUE_BUILD_TESTS=OFF -DLUMACUE_BUILD_BENCH=OFF
    cmake --build build/fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"
    # New inputs go to build/fuzz/corpus; the seeds in fuzz/corpus stay as committed.
    # A smaller quarantine than AddressSanitizer's 256 MB keeps freed memory
    # from churning the page tables: several times the executions per second.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
    failed=0
    for t in "${targets[@]}"; do
        mkdir -p "build/fuzz/corpus/$t" build/fuzz/findings
        log="build/fuzz/$t.log"
        status=0
        build/fuzz/bin/"fuzz_$t" -max_total_time="$seconds" -timeout=2 -print_final_stats=1 \
            -artifact_prefix="build/fuzz/findings/$t-" "build/fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        # A run that stopped early has no final figures; its last status line counts.
        [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
        if [ "$status" -eq 0 ]; then
            echo "fuzz_$t: ${runs:-?} executions in ${seconds} s, nothing found"
        else
            failed=1
            echo "fuzz_$t: ${runs:-?} executions, FOUND A FAILURE (exit $status): see $log and build/fuzz/findings/" >&2
        fi
    done
    exit "$failed"
    ;;
*)
    echo "usage: $0 run|test|package|sanitize [REGEX]|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
