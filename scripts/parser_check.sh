#!/usr/bin/env bash
# The long form of the platform parser's check: generated hostile .x bodies
# through the preparer and the editor's load road under Wine for a while
# (default 20 minutes), over fresh seeds, and the figures. Exits non-zero when
# the parser crashed or hung, a loaded mesh disagreed with the preparer's face
# count, a program ended without its summary, or fewer than the 558 of the
# 1,058 fixed cases that the table makes ready were prepared and loaded.
#   scripts/parser_check.sh [minutes] [more options of tests/parser/run_parser_check.py]
set -euo pipefail
minutes=${1:-20}
shift || true
exec bash "$(dirname "$0")/long_check.sh" parser-check tests/parser/run_parser_check.py \
    tests/parser/xfile_parser_check.exe "$minutes" --least-prepared 558 --least-loaded 558 "$@"
