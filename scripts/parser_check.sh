#!/usr/bin/env bash
# The long form of the platform parser's check: builds the i686 build with its
# tests, then feeds generated hostile .x bodies through the preparer and the
# editor's load road under 32-bit Wine for a while (default 20 minutes), over
# fresh seeds, and prints the figures. Exits non-zero when the parser crashed
# or hung, or a loaded mesh disagreed with the preparer's face count.
#   scripts/parser_check.sh [minutes] [more options of tests/parser/run_parser_check.py]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/arch.sh"
minutes=${1:-20}
shift || true
if [ "$(i686_lane)" != native ]; then
    echo "parser-check: needs a machine that executes 32-bit code (32-bit Wine)" >&2
    exit 2
fi
build i686 "$root/build" ON ON
export TOBURE_WINE=$TOBURE_WINE32 TOBURE_WINESERVER=$TOBURE_WINESERVER32 TOBURE_WINEPREFIX=$root/build/wineprefix
export LANG=ja_JP.UTF-8 TOBURE_NO_MESSAGE_BOX=1
status=0
xvfb-run -a -s "-screen 0 1024x768x24" python3 "$root/tests/parser/run_parser_check.py" \
    --program "$root/build/tests/parser/xfile_parser_check.exe" --wine-run "$root/cmake/wine-run.sh" \
    --seed "$(date +%s)" --minutes "$minutes" "$@" || status=$?
WINEPREFIX=$TOBURE_WINEPREFIX "$TOBURE_WINESERVER" -k 2>/dev/null || true
exit $status
