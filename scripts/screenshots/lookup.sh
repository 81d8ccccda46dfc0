#!/usr/bin/env bash
# Screenshots of the search dialogs under Xvfb: TF_PesquisaGlobal7 after a search and an
# ordering, TF_PesquisaGlobal5 in local mode (search text, column filter, sorting) and in
# server mode. Usage: scripts/screenshots/lookup.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
out="${1:-build/screenshots}"
mkdir -p "$out"
cmake --build build --target test_lookup >/dev/null
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
VELTA_SCREENSHOT_DIR="$(cd "$out" && pwd)" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/tests/lookup/test_lookup --gtest_filter='Screenshots.*'
ls -1 "$out"/lookup-*.png
