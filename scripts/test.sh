#!/usr/bin/env bash
# Sets up what is missing, builds both deliverables with their tests and runs the
# tests under Wine: on the i686 build where this machine executes 32-bit code,
# else on an x86_64 build of the same sources, with the device-free tests also on
# the i686 build under qemu-i386.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
source "$root/scripts/arch.sh"

lane=$(i686_lane)
why="this machine cannot execute 32-bit code"
[ -z "${TOBURE_I686_TESTS:-}" ] || why="TOBURE_I686_TESTS=$lane"
case $lane in
    native)
        echo "test: every test on the i686 build under 32-bit Wine (this machine executes 32-bit code)" ;;
    emulated)
        echo "test: $why: every test on the x86_64 build under wine64;" \
             "the device-free ones (foundation, archives, plugin.exe) also on the i686 build under qemu-i386," \
             "where Direct3D does not run (its other tests are compiled only)" ;;
    compiled)
        [ -n "${TOBURE_I686_TESTS:-}" ] || why="$why and has no qemu-i386"
        echo "test: $why: every test on the x86_64 build under wine64; the i686 tests are compiled only" ;;
    *)
        echo "test: TOBURE_I686_TESTS is native, emulated or compiled, not '$lane'" >&2
        exit 2 ;;
esac

lap() { echo "test: $1 in $SECONDS s"; SECONDS=0; }
SECONDS=0
# The .x reading code and the texture reader's stream code built for this
# machine with the address and undefined-behaviour sanitizers: their rules, the
# parser check's bodies and mutated image streams.
echo "test: == host build of the .x reading and texture stream code, address and undefined-behaviour sanitizers"
host_status=0
cmake -S "$root/tests/host" -B "$root/build-host" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
    cmake --build "$root/build-host" &&
    (cd "$root/build-host" && ctest --output-on-failure -j "$(nproc)") || host_status=1
lap "host sanitizer build and tests"
build i686 "$root/build" ON "$([ "$lane" = compiled ] && echo OFF || echo ON)" \
      -DTOBURE_WINE_QEMU="$([ "$lane" = emulated ] && echo ON || echo OFF)"
lap "i686 build"
status=0
if [ "$lane" = native ]; then
    cd "$root/build"
    xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$(nproc)" || status=1
    lap "i686 tests"
    exit $((status | host_status))
fi

build x86_64 "$root/build-x86_64" ON ON
lap "x86_64 build"
echo "test: == x86_64 build, wine64: every test"
(cd "$root/build-x86_64" && xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j "$(nproc)") \
    || status=1
lap "x86_64 tests"
if [ "$lane" = emulated ]; then
    # Reported, not gating: under qemu, Wine's session start has hung now and then.
    echo "test: == i686 build, qemu-i386 + 32-bit Wine: the device-free tests (reported, not gating)"
    (cd "$root/build" && env -u DISPLAY ctest --output-on-failure -j "$(nproc)" -L device-free) \
        || echo "test: the emulated i686 run failed; it does not fail the test command (see docs/wine.md)"
    lap "emulated i686 tests"
fi
exit $((status | host_status))
