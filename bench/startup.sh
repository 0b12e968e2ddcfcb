#!/usr/bin/env bash
# Start-up time: from starting the program to its window mapped and fully
# drawn, for the application (the island's capsule) and, as the anchor, a
# bare Qt Widgets window with one label, in the same run under Xvfb with
# openbox, on one private session bus and in one private home. Prints the
# medians and their ratio.
#
# Usage: bench/startup.sh [path/to/tarrowin] [runs]
#   The binary defaults to build/release/src/app/tarrowin; runs to 10 of
#   each (after one start of each that is not counted). The anchor and the
#   watcher (startup_label, startup_watch) are built beside the benchmarks.
#   Each start is timed by startup_watch: "mapped" when a viewable window of
#   the program's name exists, "drawn" when its pixels show the picture they
#   keep (read back from the X server every millisecond); with the main
#   thread's CPU time by then, the steadier figure on a busy machine.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(realpath "${1:-$ROOT/build/release/src/app/tarrowin}")"
RUNS="${2:-10}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
BENCH="$(dirname "$BIN")/../../bench"
for tool in startup_label startup_watch; do
  [ -x "$BENCH/$tool" ] || { echo "no $tool in $BENCH (build it first)" >&2; exit 1; }
done

source "$ROOT/bench/session.sh"
start_virtual_display
private_home startup

# One bus for every start: the bus's own start is no part of either figure.
QT_QPA_PLATFORM=xcb bash "$ROOT/scripts/private-bus" -- bash -c '
  bin="$1" bench="$2" runs="$3" out="$4"
  one() { # one KIND: appends "KIND mapped drawn" to $out
    local line
    if [ "$1" = app ]; then
      line="$("$bench/startup_watch" Tarrowin -- "$bin" 2>/dev/null)"
    else
      line="$("$bench/startup_watch" startup-label -- "$bench/startup_label" 2>/dev/null)"
    fi
    [ -n "$line" ] || { echo "$1 did not show its window" >&2; exit 1; }
    echo "$1 $(sed -E "s/mapped_ms=([0-9.]+) drawn_ms=([0-9.]+) cpu_ms=([0-9.-]+)/\1 \2 \3/" <<<"$line")" >>"$out"
  }
  # Not counted: the first start of each fills the caches of the system and
  # writes the application'\''s first settings.
  one app; one label; : >"$out"
  for _ in $(seq 1 "$runs"); do one label; one app; done
' bash "$BIN" "$BENCH" "$RUNS" "$WORK/times" >"$WORK/bus.log" 2>&1 || { cat "$WORK/bus.log" >&2; exit 1; }

median() { # median KIND COLUMN
  awk -v k="$1" -v c="$2" '$1 == k { print $c }' "$WORK/times" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
app_drawn="$(median app 3)" label_drawn="$(median label 3)"
app_cpu="$(median app 4)" label_cpu="$(median label 4)"
echo "runs: $RUNS of each (medians)"
echo "tarrowin:      drawn $app_drawn ms (mapped $(median app 2) ms), main thread's CPU $app_cpu ms"
echo "bare Qt label: drawn $label_drawn ms (mapped $(median label 2) ms), main thread's CPU $label_cpu ms"
awk -v a="$app_drawn" -v b="$label_drawn" -v c="$app_cpu" -v d="$label_cpu" \
  'BEGIN { printf "ratio: drawn %.2f x, CPU %.2f x\n", a / b, c / d }'
