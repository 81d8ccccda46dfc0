#!/usr/bin/env bash
# Screenshots of the printing screen (a full parameter panel) and of the preview of the demo
# master/detail report, taken under Xvfb.
# Usage: scripts/screenshots/printing.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
velta_screenshots test_printing 'PrintingScreenshots.*' "${1:-build/screenshots}" printing-
