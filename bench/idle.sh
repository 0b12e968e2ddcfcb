#!/usr/bin/env bash
# Idle cost of the running application with the island collapsed: CPU time
# used per minute, how often its main thread woke up, and resident memory,
# measured under Xvfb with openbox.
#
# Usage: bench/idle.sh [path/to/tarrowin] [seconds]
#   The binary defaults to build/release/src/app/tarrowin; the measurement
#   window to 60 seconds (the figure is scaled to one minute).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/release/src/app/tarrowin}"
WINDOW="${2:-60}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }

for n in $(seq 150 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
done
WORK="$(mktemp -d)"
cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
export DISPLAY=":$n"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 0.5

# A private home: the measurement never touches the user's settings.
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
dbus-run-session -- "$BIN" >"$WORK/app.log" 2>&1 &
RUNNER=$!
# The application is the runner's child.
for _ in $(seq 1 50); do
  APP_PID="$(pgrep -P "$RUNNER" -x "$(basename "$BIN")" || true)"
  [ -n "$APP_PID" ] && break
  sleep 0.1
done
[ -n "$APP_PID" ] || { echo "the application did not start" >&2; cat "$WORK/app.log" >&2; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }
# Each wake-up of the main thread's event loop is a voluntary switch.
wakeups() { awk '/^voluntary_ctxt_switches:/ {print $2}' "/proc/$APP_PID/task/$APP_PID/status"; }
HZ="$(getconf CLK_TCK)"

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
