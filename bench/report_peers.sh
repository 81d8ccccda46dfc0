#!/usr/bin/env bash
# The 20,000-row report to PDF against the peers, in one sitting: velta-docs render against
# reportlab's platypus (a report library) and reportlab's canvas drawing the same lines with
# one call each (the bare floor). Prints interleaved medians and the two ratios the report
# path is held to (peer time / our time: above 1 means faster than the peer).
#
#   bench/report_peers.sh PEERS_DIR [ROWS] [ROUNDS]
#
# PEERS_DIR holds the peers' harness (interleave.py, report_b.vrl, the reportlab scripts and
# their fixture generators); it is copied to a scratch folder, where the fixtures are made.
# velta-docs comes from build-release (configure with `cmake --preset release`).
set -euo pipefail
peers=${1:?usage: bench/report_peers.sh PEERS_DIR [ROWS] [ROUNDS]}
rows=${2:-20000}
rounds=${3:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$root/build-release/apps/velta-docs/velta-docs
[ -x "$exe" ] || { echo "build velta-docs with the release preset first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$peers"/. "$work"
cd "$work"
/usr/bin/python3 gen_fixtures.py >/dev/null
/usr/bin/python3 prep_data.py "$rows" >/dev/null
mkdir -p out
export QT_QPA_PLATFORM=offscreen
python3 interleave.py -n "$rounds" --warmup 1 --json out/r.json \
  "velta=$exe render --layout report_b.vrl --data data/r$rows --output out/v.pdf --date 2024-12-31T00:00:00" \
  "reportlab=/usr/bin/python3 report_reportlab.py fixtures/report_$rows.json out/rl.pdf" \
  "floor=/usr/bin/python3 floor_reportlab.py fixtures/report_$rows.json out/fl.pdf"
python3 check_report.py out/v.pdf "$rows"
python3 - out/r.json <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
def ratio(name, what):  # our time over the peer's, round by round
    return statistics.median(v[what] / p[what] for v, p in zip(r["velta"], r[name]))
for name, label, goal in (("reportlab", "reportlab platypus", 0.35), ("floor", "bare floor", 1.5)):
    print(f"velta / {label}: {ratio(name, 'wall'):.2f}x the wall time, "
          f"{ratio(name, 'cpu'):.2f}x the CPU time (goal: at most {goal})")
print(f"velta peak RSS: {statistics.median(v['rss_mb'] for v in r['velta']):.0f} MB")
PY
