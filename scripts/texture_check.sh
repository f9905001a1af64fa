#!/usr/bin/env bash
# The long form of the texture check: generated hostile images through the
# editor's texture reader and the texture creator under Wine for a while
# (default 20 minutes), over fresh seeds, and the figures. An image that takes
# more than 5 seconds counts as a hang. Exits non-zero when the reader or the
# creator crashed or hung, a program ended without its summary, or fewer than
# 61 of the table's 444 fixed images were rebuilt and created: its 74 images
# but for the 13 that break their format's rules (the altered ones among the
# fixed images depend on the seed: 161 to 188 are made in seeds 1 to 6).
#   scripts/texture_check.sh [minutes] [more options of tests/texture/run_texture_check.py]
# TOBURE_CHECK_PROGRAM and TOBURE_CHECK_PREFIX: see scripts/long_check.sh.
set -euo pipefail
minutes=${1:-20}
shift || true
exec bash "$(dirname "$0")/long_check.sh" texture-check tests/texture/run_texture_check.py \
    tests/texture/texture_check.exe "$minutes" --hang-seconds 5 --least-prepared 61 --least-loaded 61 "$@"
