#!/usr/bin/env bash
# The long form of a check under Wine, for scripts/parser_check.sh and
# scripts/texture_check.sh: builds the i686 build with its tests (the x86_64 one
# where 32-bit code cannot run), then runs the check's driver over fresh seeds
# for the minutes given and exits with its status.
#   scripts/long_check.sh <name> <driver> <program below the build folder> <minutes> [driver options]
# TOBURE_CHECK_PROGRAM and TOBURE_CHECK_PREFIX run a copy of the program in a
# prefix of its own, so the build and its tests can go on meanwhile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/arch.sh"
name=$1 driver=$2 program=$3 minutes=$4
shift 4
bash "$root/scripts/setup.sh"
if [ "$(i686_lane)" = native ]; then
    echo "$name: the i686 build under 32-bit Wine"
    arch=i686 dir=$root/build wine=$TOBURE_WINE32 wineserver=$TOBURE_WINESERVER32
else
    echo "$name: this machine cannot execute 32-bit code: the x86_64 build under wine64"
    arch=x86_64 dir=$root/build-x86_64 wine=$TOBURE_WINE64 wineserver=$TOBURE_WINESERVER64
fi
build "$arch" "$dir" ON ON
export TOBURE_WINE=$wine TOBURE_WINESERVER=$wineserver TOBURE_WINEPREFIX=${TOBURE_CHECK_PREFIX:-$dir/wineprefix}
export LANG=ja_JP.UTF-8 TOBURE_NO_MESSAGE_BOX=1
status=0
xvfb-run -a -s "-screen 0 1024x768x24" python3 "$root/$driver" \
    --program "${TOBURE_CHECK_PROGRAM:-$dir/$program}" --wine-run "$root/cmake/wine-run.sh" \
    --seed "$(date +%s)" --minutes "$minutes" "$@" || status=$?
WINEPREFIX=$TOBURE_WINEPREFIX "$TOBURE_WINESERVER" -k 2>/dev/null || true
exit $status
