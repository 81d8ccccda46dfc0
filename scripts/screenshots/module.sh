#!/usr/bin/env bash
# Screenshots of the module in Portuguese throughout (message boxes, the grid print preview,
# the print dialog, a list's menu, the printing screen with its lookups and date input), taken
# under Xvfb with a window manager.
# Usage: scripts/screenshots/module.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
velta_screenshots test_host 'ModuleScreenshots.*' "${1:-build/screenshots}" module-
