#!/usr/bin/env bash
# The long form of the platform parser's check: builds the i686 build with its
# tests (the x86_64 one where 32-bit code cannot run), then feeds generated
# hostile .x bodies through the preparer and the editor's load road under Wine
# for a while (default 20 minutes), over fresh seeds, and prints the figures. Exits non-zero when the parser crashed
# or hung, a loaded mesh disagreed with the preparer's face count, a program
# ended without its summary, or fewer than the 558 of the 1,058 fixed cases that
# the table makes ready were prepared and loaded.
#   scripts/parser_check.sh [minutes] [more options of tests/parser/run_parser_check.py]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/arch.sh"
minutes=${1:-20}
shift || true
bash "$root/scripts/setup.sh"
if [ "$(i686_lane)" = native ]; then
    echo "parser-check: the i686 build under 32-bit Wine"
    arch=i686 dir=$root/build wine=$TOBURE_WINE32 wineserver=$TOBURE_WINESERVER32
else
    echo "parser-check: this machine cannot execute 32-bit code: the x86_64 build under wine64"
    arch=x86_64 dir=$root/build-x86_64 wine=$TOBURE_WINE64 wineserver=$TOBURE_WINESERVER64
fi
build "$arch" "$dir" ON ON
export TOBURE_WINE=$wine TOBURE_WINESERVER=$wineserver TOBURE_WINEPREFIX=$dir/wineprefix
export LANG=ja_JP.UTF-8 TOBURE_NO_MESSAGE_BOX=1
status=0
xvfb-run -a -s "-screen 0 1024x768x24" python3 "$root/tests/parser/run_parser_check.py" \
    --program "$dir/tests/parser/xfile_parser_check.exe" --wine-run "$root/cmake/wine-run.sh" \
    --seed "$(date +%s)" --minutes "$minutes" --least-prepared 558 --least-loaded 558 "$@" || status=$?
WINEPREFIX=$TOBURE_WINEPREFIX "$TOBURE_WINESERVER" -k 2>/dev/null || true
exit $status
