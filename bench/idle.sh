#!/usr/bin/env bash
# Idle cost of the running application with the island collapsed: CPU time
# used per minute, how often its main thread woke up, and resident memory,
# measured under Xvfb with openbox.
#
# Usage: bench/idle.sh [path/to/tarrowin] [seconds]
#   The binary defaults to build/release/src/app/tarrowin; the measurement
#   window to 60 seconds (the figure is scaled to one minute).
#   IDLE_PLAYER=path/to/idle_player (built beside the benchmarks) measures
#   with a paused music player whose lyric line the capsule shows.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/release/src/app/tarrowin}"
WINDOW="${2:-60}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }

source "$ROOT/bench/session.sh"
start_virtual_display
private_home app
if [ -n "${IDLE_PLAYER:-}" ]; then
  # The capsule's lyric line is on, the player shares the bus.
  mkdir -p "$XDG_CONFIG_HOME/com.personal.Tarrowin"
  printf '{"settings.showMusicLyrics": true}\n' \
    >"$XDG_CONFIG_HOME/com.personal.Tarrowin/defaults.json"
  launch_app "$BIN" "$IDLE_PLAYER"
else
  launch_app "$BIN"
fi

# Each wake-up of the main thread's event loop is a voluntary switch.
wakeups() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$APP_PID/task/$APP_PID/status"; }

sleep 5 # let start-up settle
before="$(ticks)"
woken_before="$(wakeups)"
sleep "$WINDOW"
after="$(ticks)"
woken_after="$(wakeups)"
rss_kib="$(awk '/^VmRSS:/ {print $2}' "/proc/$APP_PID/status")"

cpu_per_minute="$(awk -v a="$after" -v b="$before" -v hz="$HZ" -v w="$WINDOW" \
  'BEGIN { printf "%.3f", (a - b) / hz * 60 / w }')"
echo "idle CPU time: ${cpu_per_minute} s per minute (measured over ${WINDOW} s)"
echo "main-thread wake-ups: $((woken_after - woken_before)) in ${WINDOW} s"
echo "resident memory: $((rss_kib / 1024)) MiB (${rss_kib} KiB)"
