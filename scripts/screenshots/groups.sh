#!/usr/bin/env bash
# Screenshots of the document-group screens on the demo database (the list, the detail on its
# folders and users pages, and the user search), taken under Xvfb.
# Usage: scripts/screenshots/groups.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
velta_screenshots test_groups 'GroupScreenshots.*' "${1:-build/screenshots}" groups-
