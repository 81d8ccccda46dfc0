#!/usr/bin/env bash
# Screenshots of the template queries and parameters editor on a template with a master, a
# detail and a lookup query and their parameters (the queries page with the SQL of the master,
# the parameters page), taken under Xvfb.
# Usage: scripts/screenshots/query-editor.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
velta_screenshots test_templates 'QueryEditorScreenshots.*' "${1:-build/screenshots}" query-editor-
