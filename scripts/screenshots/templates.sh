#!/usr/bin/env bash
# Screenshots of the template screens on the demo database (the list with its group and folder
# headings, the detail of a report and of a document template as an administrator and as a
# user without VELTA_ADMIN, and the designer opened from the detail), taken under Xvfb.
# Usage: scripts/screenshots/templates.sh [OUTPUT_DIR]   (default: build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
velta_screenshots test_templates 'TemplateScreenshots.*' "${1:-build/screenshots}" templates-
