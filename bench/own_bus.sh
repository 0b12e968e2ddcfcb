#!/usr/bin/env bash
# What a bus of Tarrowin's own costs while it outlives Tarrowin: the CPU time
# per minute of the keeper (tarrowin-bus-keeper) and of the watcher of
# `scripts/private-bus --keep-while-used` while a program started on the bus
# (as a shortcut starts an editor: with the bus's address and the mark
# TARROWIN_BUS_HOLDER) still runs after what started it ended.
#
# Usage: bench/own_bus.sh [path/to/tarrowin] [seconds]
#   The binary defaults to build/release/src/app/tarrowin (its keeper lies
#   beside it); the measurement window to 60 seconds (scaled to a minute).
#   Runs without a display (offscreen); the machine's own processes count:
#   the more processes run, the more a look through /proc costs.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/release/src/app/tarrowin}"
WINDOW="${2:-60}"
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
HZ="$(getconf CLK_TCK)"
WORK="$(mktemp -d)"
HOLDERS=()

# Every process started with a runtime folder under $WORK: what this
# benchmark started, wherever it went.
ours() { grep -lzs "^XDG_RUNTIME_DIR=$WORK/" /proc/[0-9]*/environ | cut -d/ -f3 || true; }

cleanup() {
  local pid point
  for pid in "${HOLDERS[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The keeper and the watcher end the buses once the holders have gone.
  for _ in $(seq 1 100); do [ -z "$(ours)" ] && break; sleep 0.1; done
  for pid in $(ours); do kill -9 "$pid" 2>/dev/null || true; done
  while read -r _ point _; do
    case "$point" in "$WORK"/*) fusermount3 -u -z "$point" 2>/dev/null || true ;; esac
  done </proc/self/mounts
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ticks PID: the CPU time of a process and of the children it waited for.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 + $14 + $15 }' "/proc/$1/stat"; }
# per_minute BEFORE AFTER: seconds of CPU a minute.
per_minute() { awk -v a="$2" -v b="$1" -v hz="$HZ" -v w="$WINDOW" 'BEGIN { printf "%.3f", (a - b) / hz * 60 / w }'; }

# The address the keeper of runtime folder $1 gives (its socket's name is
# made from the user and the folder, as BusKeeperName.h makes it).
keeper_address() {
  python3 - "$1" <<'PY'
import os, socket, sys
h = 14695981039346656037
for c in os.fsencode(sys.argv[1]):
    h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
s = socket.socket(socket.AF_UNIX)
s.connect("\0com.personal.Tarrowin.bus-keeper.%u.%016x" % (os.getuid(), h))
print(s.makefile().readline().strip())
PY
}

# A program left running on bus $1 in a session of its own.
start_holder() {
  DBUS_SESSION_BUS_ADDRESS="$1" TARROWIN_BUS_HOLDER="$1" setsid sleep 100000 </dev/null >/dev/null 2>&1 &
  HOLDERS+=("$!")
}

echo "processes on this machine: $(ls -d /proc/[0-9]* 2>/dev/null | wc -l)"

# The keeper: Tarrowin started without a bus, a program on its bus, Tarrowin quit.
home="$WORK/app"
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
env -u DBUS_SESSION_BUS_ADDRESS -u TARROWIN_BUS_HOLDER HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  QT_QPA_PLATFORM=offscreen "$BIN" >"$WORK/app.log" 2>&1 &
app=$!
keeper=""
for _ in $(seq 1 600); do
  keeper="$(pgrep -P "$app" -x tarrowin-bus-ke || true)"
  [ -n "$keeper" ] && [ -f "$home/config/com.personal.Tarrowin/defaults.json" ] && break
  sleep 0.1
done
[ -n "$keeper" ] || { echo "Tarrowin started no keeper" >&2; cat "$WORK/app.log" >&2; exit 1; }
start_holder "$(keeper_address "$home/runtime")"
kill -TERM "$app"
wait "$app" || true
sleep 3 # the keeper's decision
kill -0 "$keeper" 2>/dev/null || { echo "the keeper ended though a program uses its bus" >&2; exit 1; }
before="$(ticks "$keeper")"
sleep "$WINDOW"
echo "keeper: $(per_minute "$before" "$(ticks "$keeper")") s of CPU per minute (over ${WINDOW} s)"

# The watcher of scripts/private-bus --keep-while-used.
mkdir -p "$WORK/script"
TMPDIR="$WORK/script" env -u TARROWIN_OUTER_TMPDIR bash "$ROOT/scripts/private-bus" --keep-while-used -- \
  sh -c 'setsid sleep 100000 </dev/null >/dev/null 2>&1 & echo $!' \
  >"$WORK/holder"
HOLDERS+=("$(cat "$WORK/holder")")
watcher=""
for _ in $(seq 1 100); do
  # The session leader among what the script left running (its bus is the
  # other one).
  for pid in $(ours); do
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || continue
    fields=(${stat##*) })
    [ "${fields[3]}" = "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = bash ] && watcher="$pid"
  done
  [ -n "$watcher" ] && break
  sleep 0.1
done
[ -n "$watcher" ] || { echo "scripts/private-bus left no watcher" >&2; exit 1; }
sleep 3
session_ticks() {
  local total pid
  total="$(ticks "$watcher")"
  for pid in $(pgrep -s "$watcher"); do
    [ "$pid" = "$watcher" ] || total=$((total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
before="$(session_ticks)"
sleep "$WINDOW"
echo "private-bus watcher: $(per_minute "$before" "$(session_ticks)") s of CPU per minute (over ${WINDOW} s)"
