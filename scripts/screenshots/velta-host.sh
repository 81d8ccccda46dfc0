#!/usr/bin/env bash
# Screenshot of velta-host under a virtual display.
# Usage: scripts/screenshots/velta-host.sh OUT.png [velta-host arguments...]
# Run it under xvfb-run:  xvfb-run -a -s "-screen 0 1280x1024x24" scripts/screenshots/velta-host.sh out.png
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
out=${1:?usage: $0 OUT.png [velta-host arguments...]}
shift
velta_runtime_dir
build/apps/velta-host/velta-host "$@" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# Wait for the host's window to appear, then let it paint.
for _ in $(seq 1 100); do
  xdotool search --name "Velta Host" >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
import -window root "$out"
echo "screenshot: $out"
