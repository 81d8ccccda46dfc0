#!/usr/bin/env bash
# Screenshots of the framework's list screen, detail screen and update-error dialog under a
# virtual X display. Usage: scripts/screenshots/framework.sh [OUTPUT_DIR]  (default: ./screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-screenshots}")
mkdir -p "$out"
cmake --build build --target test_framework >/dev/null
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
VELTA_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  build/tests/framework/test_framework --gtest_filter='Screenshots.*'
ls "$out"/framework-*.png
