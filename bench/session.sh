# Shared by the whole-process benchmarks (idle.sh, motion.sh, memory.sh,
# stall.sh, clipboard_cpu.sh, clipboard_capture.sh): a virtual display with
# openbox, a private home and the application started on its own D-Bus
# session bus; helpers the benchmark starts are stopped with it on every way
# out. Sourced, not run.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

WORK="$(mktemp -d)"
APP_PID="" RUNNER=""
HELPERS=()

# stop_pid PID...: asks each to end, waits a bounded while, then kills.
stop_pid() {
  local pid
  for pid in "$@"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
  done
  return 0
}

# helper PID: a process this benchmark started, stopped on the way out.
helper() { HELPERS+=("$1"); }

# Stops the application and the runner of its bus (which stops the bus and
# everything the bus started).
stop_app() {
  stop_pid "${APP_PID:-}" "${RUNNER:-}"
  [ -z "${RUNNER:-}" ] || wait "$RUNNER" 2>/dev/null || true
  APP_PID="" RUNNER=""
}

bench_cleanup() {
  stop_pid "${HELPERS[@]}"
  stop_app
  stop_virtual_display
  rm -rf "$WORK"
}
trap bench_cleanup EXIT
# A signal ends the benchmark the same way (the EXIT trap runs).
trap 'exit 130' INT TERM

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

# The session bus address APP_PID uses.
app_bus() { tr '\0' '\n' <"/proc/$APP_PID/environ" | sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p'; }

# copy_text TEXT / copy_file MIME FILE: puts it on the clipboard with xclip,
# which stays to serve it (in the foreground, so it is ours to stop) until
# the next copy takes the clipboard from it.
copy_text() {
  printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  helper $!
}
copy_file() {
  xclip -quiet -selection clipboard -t "$1" -i "$2" >/dev/null 2>&1 &
  helper $!
}

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds
# (status 0) or SECONDS have passed (status 1). The time is the clock's, not
# a count of polls: a check that itself takes seconds on a busy machine (a
# screenshot read by import) would otherwise stretch a 10-s wait to many
# minutes, and a session would stop being driven without saying so.
wait_until() {
  local deadline
  deadline="$(awk -v n="$(date +%s.%N)" -v l="$1" 'BEGIN { printf "%.3f", n + l }')"
  shift
  while :; do
    "$@" && return 0
    awk -v n="$(date +%s.%N)" -v d="$deadline" 'BEGIN { exit !(n >= d) }' && return 1
    sleep 0.1
  done
}

# The island's capsule and the tabs of the open island's top bar, from the
# panel's geometry (find_panel): hover_open rests the pointer on the capsule
# until the island is open; tab_at NAME prints the tab button's X.
hover_open() { xdotool mousemove "$((X + WIDTH / 2))" "$((Y + 14))"; sleep 2.2; }
leave_island() { xdotool mousemove 960 700; sleep 2.0; }

# What the panel shows, from the X server (no question to the application):
# the width of its window's shape (the capsule's, or the open island's; the
# window itself keeps the open island's size), in device pixels; "" when
# the window is gone. island_open: wider than 600 logical pixels (SCALE, 1
# unless set, is the display's pixel ratio); island_closed: narrower.
panel_shape_width() {
  xwininfo -id "$PANEL" -shape 2>/dev/null | sed -n 's/^ *Window shape extents: *\([0-9]*\)x.*/\1/p'
}
island_open() { local w; w="$(panel_shape_width)"; [ -n "$w" ] && [ "$w" -gt $((600 * ${SCALE:-1})) ]; }
island_closed() { local w; w="$(panel_shape_width)"; [ -n "$w" ] && [ "$w" -le $((600 * ${SCALE:-1})) ]; }
# The clipboard popup's window ("剪贴板") of APP_PID is mapped. xdotool
# search joins its conditions with "or" unless told --all.
popup_shown() { xdotool search --all --onlyvisible --pid "$APP_PID" --name '^剪贴板$' >/dev/null 2>&1; }
tab_x() {
  local centre=$((X + WIDTH / 2))
  case "$1" in
    home) echo $((centre - 372)) ;;
    applications) echo $((centre - 298)) ;;
    files) echo $((centre - 256)) ;;
    clipboard) echo $((centre - 214)) ;;
    pin) echo $((centre + 355)) ;;
  esac
}

# write_pdf FILE LINES [FILE LINES...]: one-page PDFs (600 x 800 points),
# each with a black band near its top and LINES thin dashed lines (0:
# none); one interpreter for them all.
write_pdf() {
  python3 - "$@" <<'PY'
import sys
def pdf(lines):
    parts = ["0 0 0 rg 50 650 500 100 re f\n[0.5 0.5] 0 d\n0.2 w\n"]
    for i in range(lines):
        x, y = (i * 37) % 600, (i * 91) % 800
        parts.append("%d %d m %d %d l S\n" % (x, y, 600 - x, 800 - y))
    content = "".join(parts).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"]
    out, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    return out + b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
arguments = sys.argv[1:]
for path, lines in zip(arguments[0::2], arguments[1::2]):
    open(path, "wb").write(pdf(int(lines)))
PY
}
# Whether the screen shows the preview card's page of a PDF made by
# write_pdf: white paper with its black band at the card's middle, right
# under its header.
pdf_page_shown() {
  import -window root -crop "300x200+$((X + WIDTH / 2 - 150))+$((Y + 90))" txt:- 2>/dev/null | awk '
    /#FFFFFF|#FEFEFE/ { white++ } /#000000|#010101|#020202/ { black++ }
    END { exit !(white > 3000 && black > 1000) }'
}

# The settings window of APP_PID, when it shows (a viewable window at least
# 600 pixels wide below the top edge); "" otherwise.
settings_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$w" | sed 's/^/SW_/')"
    if [ "$SW_WIDTH" -ge 600 ] && [ "$SW_Y" -gt 10 ]; then echo "$w"; return; fi
  done
}
# open_settings: launches the application again, as from the desktop's menu
# (the running one brings its settings window forward); sets SETTINGS and
# its SW_X, SW_Y, or exits.
open_settings() {
  DBUS_SESSION_BUS_ADDRESS="$(app_bus)" QT_QPA_PLATFORM=xcb timeout 20 "$BIN" >/dev/null 2>&1 || true
  SETTINGS=""
  for _ in $(seq 1 100); do
    SETTINGS="$(settings_window)"
    [ -n "$SETTINGS" ] && break
    sleep 0.1
  done
  [ -n "$SETTINGS" ] || { echo "the settings window did not open" >&2; exit 1; }
  xdotool windowactivate --sync "$SETTINGS" >/dev/null 2>&1 || true
  eval "$(xdotool getwindowgeometry --shell "$SETTINGS" | sed 's/^/SW_/')"
}
# The settings sidebar's rows from the top of the window's content: home,
# to-dos, music, applications, clipboard, file manager menu, shortcuts,
# notifications, general, about.
SETTINGS_PAGE_YS="125 160 195 231 288 322 358 393 450 485"

# The whole-process stall probe (bench/stall_probe) against APP_PID:
# probe_start [ARG...] begins, probe_stop ends it and prints its line.
PROBE_PID=""
probe_start() {
  rm -f "$WORK/probe.ready"
  # A bare window of the benchmark's (BARE_PID, when it set one) is pinged beside.
  "$TOOLS/stall_probe" --pid "$APP_PID" ${BARE_PID:+--beside "$BARE_PID"} --ready "$WORK/probe.ready" "$@" \
    >"$WORK/probe.out" 2>&1 &
  PROBE_PID=$!
  helper "$PROBE_PID"
  wait_until 60 test -e "$WORK/probe.ready" || { echo "the stall probe did not start:" >&2; cat "$WORK/probe.out" >&2; exit 1; }
}
probe_stop() {
  kill -TERM "$PROBE_PID" 2>/dev/null || true
  # Called as $(probe_stop), this runs in a subshell whose wait cannot wait
  # for the probe (not its child): then its line is waited for.
  wait "$PROBE_PID" 2>/dev/null ||
    wait_until 30 grep -q 'longest_ms=\|^stall_probe:' "$WORK/probe.out" || true
  PROBE_PID=""
  cat "$WORK/probe.out"
}
# probe_value KEY LINE: the number after KEY= in a probe line.
probe_value() { sed -n "s/.*\b$1=\([-0-9.]*\).*/\1/p" <<<"$2"; }

# settle [SECONDS]: waits (at most SECONDS, 60 by default) until APP_PID
# has used under 5 % of a core over a whole second: start-up is over.
settle() {
  local limit="${1:-60}" before after
  for _ in $(seq 1 "$limit"); do
    before="$(ticks)"
    sleep 1
    after="$(ticks)"
    [ $((after - before)) -le $((HZ / 20)) ] && return 0
  done
  return 0
}

# CPU ticks (user + system) of APP_PID so far.
ticks() { awk '{print $14 + $15}' "/proc/$APP_PID/stat"; }
HZ="$(getconf CLK_TCK)"
