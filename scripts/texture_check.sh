#!/usr/bin/env bash
# The long form of the texture check: builds the i686 build with its tests (the
# x86_64 one where 32-bit code cannot run), then feeds generated hostile images
# through the editor's texture reader and the texture creator under Wine for a
# while (default 20 minutes), over fresh seeds, and prints the figures. Exits
# non-zero when the reader or the creator crashed or hung.
#   scripts/texture_check.sh [minutes] [more options of tests/texture/run_texture_check.py]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/arch.sh"
minutes=${1:-20}
shift || true
bash "$root/scripts/setup.sh"
if [ "$(i686_lane)" = native ]; then
    echo "texture-check: the i686 build under 32-bit Wine"
    arch=i686 dir=$root/build wine=$TOBURE_WINE32 wineserver=$TOBURE_WINESERVER32
else
    echo "texture-check: this machine cannot execute 32-bit code: the x86_64 build under wine64"
    arch=x86_64 dir=$root/build-x86_64 wine=$TOBURE_WINE64 wineserver=$TOBURE_WINESERVER64
fi
build "$arch" "$dir" ON ON
export TOBURE_WINE=$wine TOBURE_WINESERVER=$wineserver TOBURE_WINEPREFIX=${TOBURE_CHECK_PREFIX:-$dir/wineprefix}
export LANG=ja_JP.UTF-8 TOBURE_NO_MESSAGE_BOX=1
status=0
xvfb-run -a -s "-screen 0 1024x768x24" python3 "$root/tests/texture/run_texture_check.py" \
    --program "${TOBURE_CHECK_PROGRAM:-$dir/tests/texture/texture_check.exe}" --wine-run "$root/cmake/wine-run.sh" \
    --seed "$(date +%s)" --minutes "$minutes" "$@" || status=$?
WINEPREFIX=$TOBURE_WINEPREFIX "$TOBURE_WINESERVER" -k 2>/dev/null || true
exit $status
