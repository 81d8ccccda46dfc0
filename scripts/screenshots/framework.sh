#!/usr/bin/env bash
# Screenshots of the framework's list screen, detail screen and update-error dialog under a
# virtual X display. Usage: scripts/screenshots/framework.sh [OUTPUT_DIR]  (default: ./screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
velta_screenshots test_framework 'Screenshots.*' "${1:-screenshots}" framework-
