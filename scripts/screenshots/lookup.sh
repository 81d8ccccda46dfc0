#!/usr/bin/env bash
# Screenshots of the search dialogs under Xvfb: TF_PesquisaGlobal7 after a search and an
# ordering, TF_PesquisaGlobal5 in local mode (search text, column filter, sorting) and in
# server mode. Usage: scripts/screenshots/lookup.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
velta_screenshots test_lookup 'Screenshots.*' "${1:-build/screenshots}" lookup-
