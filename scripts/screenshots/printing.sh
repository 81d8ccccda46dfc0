#!/usr/bin/env bash
# Screenshots of the printing screen (a full parameter panel) and of the preview of the demo
# master/detail report, taken under Xvfb.
# Usage: scripts/screenshots/printing.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh

out=${1:-build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
velta_build dev >/dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
VELTA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/tests/printing/test_printing --gtest_filter='PrintingScreenshots.*'
ls "$out"/printing-*.png
