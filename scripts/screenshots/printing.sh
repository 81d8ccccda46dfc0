#!/usr/bin/env bash
# Screenshots of the printing screen (a full parameter panel, every demo template as it opens),
# of the preview of the demo master/detail report and of the progress window of the demo
# contract made for every customer, taken under Xvfb with a window manager (openbox).
# Usage: scripts/screenshots/printing.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
out=${1:-build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
velta_install_deps
velta_build dev --target test_printing >/dev/null
velta_runtime_dir
VELTA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  sh -c 'openbox >/dev/null 2>&1 & sleep 1; "$0" --gtest_filter="PrintingScreenshots.*"' \
  build/tests/printing/test_printing
ls "$out"/printing-*.png
