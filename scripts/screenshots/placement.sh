#!/usr/bin/env bash
# A screenshot of the field placement editor beside the LibreOffice window with the demo
# contract open, taken under Xvfb with a window manager (openbox), which minimises the
# module's windows as a desktop does.
# Usage: scripts/screenshots/placement.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
out=${1:-build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
velta_install_deps
velta_build dev --target test_templates_office_live >/dev/null
velta_runtime_dir
VELTA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  sh -c 'openbox >/dev/null 2>&1 & sleep 1; "$0" --gtest_filter="*PlacementEditorScreenshot*"' \
  build/tests/templates/live/test_templates_office_live
ls "$out"/placement-*.png
