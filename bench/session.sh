# Shared by the whole-process benchmarks (idle.sh, motion.sh,
# clipboard_capture.sh): a virtual display with openbox, a private home and
# the application started on its own D-Bus session bus. Sourced, not run.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

WORK="$(mktemp -d)"
APP_PID="" RUNNER=""
bench_cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null || true
  if [ -n "${RUNNER:-}" ]; then
    # The runner stops its bus and everything the bus started.
    kill "$RUNNER" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$RUNNER" 2>/dev/null || break; sleep 0.05; done
  fi
  stop_virtual_display
  rm -rf "$WORK"
}
trap bench_cleanup EXIT

# private_home NAME: XDG folders under $WORK/NAME, so a measurement never
# touches the user's settings.
private_home() {
  export XDG_CONFIG_HOME="$WORK/$1/config" XDG_DATA_HOME="$WORK/$1/data" XDG_CACHE_HOME="$WORK/$1/cache"
  export XDG_RUNTIME_DIR="$WORK/$1/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# launch_app BIN [COMPANION]: starts it on a private session bus
# (scripts/private-bus: none of the machine's services, and whatever the bus
# started stops with it); sets RUNNER and APP_PID (the application is the
# runner's child) or exits. A companion program starts first on the same bus
# (and is stopped with the application).
launch_app() {
  local bin="$1" companion="${2:-}"
  if [ -n "$companion" ]; then
    QT_QPA_PLATFORM=xcb bash "$ROOT/scripts/private-bus" -- bash -c '"$1" & sleep 1; exec "$2"' bash "$companion" "$bin" \
      >"$WORK/app.log" 2>&1 &
  else
    QT_QPA_PLATFORM=xcb bash "$ROOT/scripts/private-bus" -- "$bin" >"$WORK/app.log" 2>&1 &
  fi
  RUNNER=$!
  for _ in $(seq 1 50); do
    APP_PID="$(pgrep -P "$RUNNER" -x "$(basename "$bin")" || true)"
    [ -n "$APP_PID" ] && break
    sleep 0.1
  done
  [ -n "$APP_PID" ] || { echo "the application did not start" >&2; cat "$WORK/app.log" >&2; exit 1; }
}

# The island's panel: APP_PID's visible window at the top of the screen.
# Sets PANEL and the panel's X, Y, WIDTH and HEIGHT, or exits.
find_panel() {
  PANEL=""
  for _ in $(seq 1 100); do
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      if [ "$Y" -le 10 ]; then PANEL="$w"; break; fi
    done
    [ -n "$PANEL" ] && break
    sleep 0.1
  done
  [ -n "$PANEL" ] || { echo "the island's panel did not appear" >&2; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$PANEL")"
}

# CPU ticks (user + system) of APP_PID so far.
ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }
HZ="$(getconf CLK_TCK)"
