#!/usr/bin/env bash
# The longest time the running application's main thread goes without
# answering while other programs do ordinary things to it, measured from
# outside by bench/stall_probe (a _NET_WM_PING every 20 ms; Qt answers it on
# the main thread). Each scenario runs against a freshly started
# application in a private home under Xvfb with openbox.
#
# What each figure measures, from and to:
#   ours    a ping's round trip to the application: from the probe sending
#           it to its answer reaching the probe (the longest of the
#           scenario; the 99th percentile beside it)
#   bare    the same for a bare Qt window (bench/startup_label --aside, a
#           process of its own that does nothing but answer) on the same
#           display, pinged in the same rounds at the same moment: the X
#           server's waits and a crowded machine's, which ours holds too
#   beyond  round by round, ours less the bare window's (0 when the bare one
#           took longer): the application's own stall. Goal: at most 50 ms.
#   exit    from SIGTERM sent to the process gone (looked at every 0.1 s)
#   painted / usable (apps)  from the probe's click to the first change of
#           the watched pixels / to the answer of the first ping sent after it
#
# Usage: bench/stall.sh [path/to/tarrowin] [scenario...]
#   The binary defaults to build/release/src/app/tarrowin; the helpers
#   (stall_probe, slow_owner, sync_burst) are built beside the benchmarks of
#   the same build. Scenarios (all by default, in this order):
#     owner  a clipboard owner answering 4 s late, copying three times
#            9 s apart (each text must be stored intact)
#     png    a 48 MB PNG (noise) copied with xclip -t image/png
#     sync   2,000 file-manager menu sync requests in one burst
#     feed   an update check against a 200 MB feed served fast from
#            127.0.0.1 (started from the settings window's about page)
#     apps   the applications tab opened with 5,000 entries; also the
#            time from the click to its first cells and to the first
#            answer after them (goal 0.5 s)
#     appsearch  the applications tab with 5,000 entries, then ten
#            characters typed into its search field 150 ms apart
#     quit   quit (SIGTERM, the application's own quit path) while a slow
#            owner holds the clipboard and is being asked; the time to exit
#            (goal 1 s)
#     popup  the first Super+V popup after start, once with 50 and once
#            with 200 texts copied with xclip first (the history keeps the
#            newest 50); STALL_POPUP_RECORDS="50 200" sets the counts
#     pdf    the files tab over a shelf holding a one-page PDF of 300,000
#            dashed lines (a map; its tile's page takes a renderer minutes)
#            and a small PDF; Space on the small one while the heavy page
#            draws (its preview's page must show); then quit (SIGTERM)
#            while the heavy page still draws: the time to exit (goal 1 s)
#            and the renderer's process gone with it; the application's
#            resident memory before the tab opened and with the preview shown
#     slow   the files tab over a shelf on slow storage (a FUSE folder of
#            the tests, tests/support/slow_folder.cpp, every open and every
#            read call 0.7 s late, nothing kept in the page cache: a slow
#            network mount) holding eight pictures; the
#            first two previewed in turn with Space and closed with Escape,
#            four times each; then Space and quit (SIGTERM) while pictures
#            are still being read: the time to exit (goal 1 s)
#   STALL_SHOTS=folder keeps a screenshot of the applications tab (and of
#   the PDF preview).
#   Each scenario runs on a display of its own (Xvfb with openbox), started
#   for it and stopped after it.
#   Exits 1, naming the scenario, when a scenario gave no figure (its probe
#   wrote no line, or a figure it prints is missing) or when its action did
#   not happen (a text not stored, a popup not shown, typing that changed
#   nothing on the screen...): its figures then measure nothing. A goal not
#   met is only shown.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(realpath "${1:-$ROOT/build/release/src/app/tarrowin}")"
shift || true
SCENARIOS=("$@")
[ ${#SCENARIOS[@]} -gt 0 ] || SCENARIOS=(owner png sync feed apps appsearch quit popup pdf slow)
[ -x "$BIN" ] || { echo "no executable at $BIN (build it first)" >&2; exit 1; }
TOOLS="$(realpath "${BENCH_TOOLS:-$(dirname "$BIN")/../../bench}")"
for tool in stall_probe slow_owner sync_burst startup_label; do
  [ -x "$TOOLS/$tool" ] || { echo "no $tool in $TOOLS (build it first)" >&2; exit 1; }
done
# The slow folder (FUSE) of the slow scenario, built with the tests.
SLOW_FOLDER="$(realpath -m "${BENCH_SLOW_FOLDER:-$TOOLS/../tests/tarrowin_slow_folder}")"
for tool in xdotool xclip convert python3 dbus-monitor; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

source "$ROOT/bench/session.sh"
STORE="com.personal.Tarrowin"

# fresh_display: the application stopped and a new display (Xvfb with
# openbox) in place of the one before, the pointer away from the island,
# and the bare window (BARE_PID) on it, pinged beside the application.
BARE_PID=""
fresh_display() {
  stop_app
  stop_pid "$BARE_PID"
  stop_virtual_display
  start_virtual_display
  xdotool mousemove 960 700
  QT_QPA_PLATFORM=xcb "$TOOLS/startup_label" --aside >/dev/null 2>&1 &
  BARE_PID=$!
  helper "$BARE_PID"
}

# fresh_app NAME [defaults JSON]: a new private home (with those settings)
# and the application started in it, its panel found and start-up settled.
fresh_app() {
  stop_app
  private_home "$1"
  export HOME="$WORK/$1/home"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/$STORE"
  [ -z "${2:-}" ] || printf '%s\n' "$2" >"$XDG_CONFIG_HOME/$STORE/defaults.json"
  launch_app "$BIN"
  find_panel
  settle 60
}

# history_has TEXT: the clipboard history on disk holds a text record of
# exactly TEXT; history_has_image: a picture record.
history_file() { echo "$XDG_DATA_HOME/$STORE/ClipboardHistory/history.json"; }
history_has() {
  python3 - "$(history_file)" "$1" <<'PY' 2>/dev/null
import json, sys
records = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(0 if any(r.get("textContent") == sys.argv[2] for r in records) else 1)
PY
}
history_has_image() {
  python3 - "$(history_file)" <<'PY' 2>/dev/null
import json, sys
sys.exit(0 if any(r.get("kind") == "image" for r in json.load(open(sys.argv[1]))) else 1)
PY
}

RESULTS=() MISSING=() FAILED=()
# missing_figures PROBE_LINE: the figures the line lacks, one a line:
# longest_ms and p99_ms when absent, and every *_ms figure that is not a
# number of zero or more (the probe prints -1 for what it never saw).
missing_figures() {
  awk '{
    for (i = 1; i <= NF; ++i) {
      n = index($i, "="); if (n == 0) continue
      key = substr($i, 1, n - 1); value = substr($i, n + 1)
      if (key !~ /_ms$/) continue
      seen[key] = 1
      if (value !~ /^[0-9]+(\.[0-9]+)?$/) print key
    }
  } END {
    if (!("longest_ms" in seen)) print "longest_ms"; if (!("p99_ms" in seen)) print "p99_ms"
    if (!("beyond_longest_ms" in seen)) print "beyond_longest_ms"
  }' <<<"$1"
}
# result NAME PROBE_LINE DETAIL [FAILURE]: one row of the table. A scenario
# whose probe gave no figure (no line, an empty or "?" value, a moment it
# never saw), or whose action did not happen (FAILURE says what), is noted,
# and the script fails at the end naming it.
result() {
  local longest p99 bare beyond missing
  longest="$(probe_value longest_ms "$2")"
  p99="$(probe_value p99_ms "$2")"
  bare="$(probe_value bare_longest_ms "$2")"
  beyond="$(probe_value beyond_longest_ms "$2")"
  missing="$(missing_figures "$2" | paste -sd, -)"
  [ -z "$missing" ] || MISSING+=("$1 (no $missing)")
  [ -z "${4:-}" ] || FAILED+=("$1 ($4)")
  RESULTS+=("$(printf '%-9s %8s ms %8s ms %8s ms %8s ms   %s%s' "$1" "${beyond:-?}" "${longest:-?}" "${bare:-?}" \
    "${p99:-?}" "$3" "${4:+ -- FAILED: $4}")")
  echo "$1: ${2:-(the probe wrote no line)} -- $3${4:+ -- FAILED: $4}" >&2
}

scenario_owner() {
  fresh_app owner
  local prefix="slow owner copy — naïve 漢字 ✓ $RANDOM" line stored=0 i
  probe_start
  "$TOOLS/slow_owner" --delay 4 --copies 3 --every 9 --text "$prefix" >"$WORK/owner.log" 2>&1 &
  helper $!
  local owner=$!
  # The last copy is asked for after 18 s and answered 4 s per request.
  wait_until 60 history_has "$prefix 3" || true
  sleep 1
  line="$(probe_stop)"
  stop_pid "$owner"
  for i in 1 2 3; do history_has "$prefix $i" && stored=$((stored + 1)); done
  result owner "$line" "texts stored intact: $stored of 3" \
    "$([ "$stored" = 3 ] || echo "only $stored of the 3 copied texts stored")"
}

scenario_png() {
  # 4000 x 4000 pixels of random bytes: 48 MB however it is compressed.
  [ -f "$WORK/noise.png" ] || head -c $((4000 * 4000 * 3)) /dev/urandom |
    convert -size 4000x4000 -depth 8 rgb:- "PNG24:$WORK/noise.png"
  fresh_app png
  local line size
  size="$(stat -c %s "$WORK/noise.png")"
  probe_start
  copy_file image/png "$WORK/noise.png"
  local stored=yes
  wait_until 90 history_has_image || stored=no
  sleep 1
  line="$(probe_stop)"
  result png "$line" "$((size / 1000000)) MB picture stored: $stored" \
    "$([ "$stored" = yes ] || echo "the picture was not stored")"
}

scenario_sync() {
  fresh_app sync
  local line bus count before
  bus="$(app_bus)"
  dbus-monitor --address "$bus" "type='signal',interface='$STORE',member='finderMenuConfigDidChange'" \
    >"$WORK/broadcasts.log" 2>/dev/null &
  helper $!
  sleep 0.5
  probe_start
  DBUS_SESSION_BUS_ADDRESS="$bus" "$TOOLS/sync_burst" 2000 >/dev/null
  # Answered once the broadcasts have stopped for 3 s.
  count=-1
  for _ in $(seq 1 60); do
    before="$count"
    sleep 3
    count="$(grep -c '^signal' "$WORK/broadcasts.log" || true)"
    [ "$count" = "$before" ] && break
  done
  line="$(probe_stop)"
  result sync "$line" "2000 requests, $count broadcasts answered" \
    "$([ "$count" -gt 0 ] 2>/dev/null || echo "no request was answered")"
}

scenario_feed() {
  local port line
  # Serves 200 MB as fast as the reader takes it, without a length (the
  # reader only learns the size by reading), and logs what it sent.
  cat >"$WORK/feed_server.py" <<'PY'
import http.server, socketserver, sys
CHUNK = b"<!-- " + b"x" * (1024 * 1024 - 9) + b" -->\n"
class Feed(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/atom+xml")
        self.end_headers()
        sent = 0
        try:
            self.wfile.write(b'<?xml version="1.0"?>\n<feed xmlns="http://www.w3.org/2005/Atom">\n')
            while sent < 200 * 1024 * 1024:
                self.wfile.write(CHUNK)
                sent += len(CHUNK)
            self.wfile.write(b"</feed>\n")
        except OSError:
            pass
        with open(sys.argv[2], "a") as log:
            log.write(f"sent {sent}\n")
    def log_message(self, *args):
        pass
with socketserver.TCPServer(("127.0.0.1", 0), Feed) as server:
    open(sys.argv[1], "w").write(str(server.server_address[1]))
    server.serve_forever()
PY
  rm -f "$WORK/feed.port" "$WORK/feed.log"
  python3 "$WORK/feed_server.py" "$WORK/feed.port" "$WORK/feed.log" &
  helper $!
  wait_until 30 test -s "$WORK/feed.port"
  port="$(cat "$WORK/feed.port")"
  fresh_app feed "{\"update.feedURL\": \"http://127.0.0.1:$port/releases.atom\"}"
  open_settings
  # The about page, then its "检查更新" button (from the window's top right).
  xdotool mousemove "$((SW_X + 95))" "$((SW_Y + ${SETTINGS_PAGE_YS##* }))" click 1
  sleep 2
  probe_start
  xdotool mousemove "$((SW_X + SW_WIDTH - 106))" "$((SW_Y + 344))" click 1
  local served=yes
  wait_until 60 test -s "$WORK/feed.log" || served=no
  sleep 2
  line="$(probe_stop)"
  local sent
  sent="$(awk '{print $2}' "$WORK/feed.log" 2>/dev/null | head -1)"
  result feed "$line" "feed served: $served, $(( ${sent:-0} / 1048576 )) MiB sent before the reader stopped" \
    "$([ "$served" = yes ] || echo "the update check never asked for the feed")"
}

# apps_session: a private home whose applications folder holds 5,000
# desktop entries, the application started in it and the island opened with
# the pointer resting on it (the home tab shows).
apps_session() {
  # The last application of that home first: what it still writes there
  # would keep the folder from going.
  stop_app
  rm -rf "$WORK/apps" 2>/dev/null || { sleep 1; rm -rf "$WORK/apps"; }
  private_home apps
  mkdir -p "$XDG_DATA_HOME/applications"
  python3 - "$XDG_DATA_HOME/applications" <<'PY'
import sys
for i in range(5000):
    with open(f"{sys.argv[1]}/bench-app-{i:04}.desktop", "w") as f:
        f.write("[Desktop Entry]\nType=Application\n"
                f"Name=Bench Application {i:04}\nComment=One of many\n"
                f"Exec=/bin/true %U\nIcon=application-x-executable\nCategories=Utility;\n")
PY
  stop_app
  export HOME="$WORK/apps/home"
  mkdir -p "$HOME"
  launch_app "$BIN"
  find_panel
  settle 60
  hover_open
  settle 60
}

# The region of the first row of cells right of the island's middle (the
# home page leaves it empty): its brightest pixel, 0 to 1.
first_row_light() {
  import -window root "$WORK/screen.png" &&
    convert "$WORK/screen.png" -crop "260x60+$((X + WIDTH / 2 + 40))+95" +repage -colorspace gray \
      -format '%[fx:maxima]' info: || echo "?"
}

scenario_apps() {
  apps_session
  local line painted usable
  # A region of the first row of cells that the home page leaves empty.
  probe_start --click "$(tab_x applications),16" --click-after 500 \
    --watch "$((X + WIDTH / 2 + 40)),95,260,60" --seconds 15
  wait "$PROBE_PID" 2>/dev/null || true
  [ -z "${STALL_SHOTS:-}" ] || { mkdir -p "$STALL_SHOTS" && import -window root "$STALL_SHOTS/apps.png"; } || true
  line="$(cat "$WORK/probe.out")"
  painted="$(probe_value painted_ms "$line")"
  usable="$(probe_value usable_ms "$line")"
  result apps "$line" "first cells painted ${painted} ms, usable ${usable} ms after the click (goal 500 ms)"
  leave_island
}

scenario_appsearch() {
  apps_session
  local line before after
  xdotool mousemove "$(tab_x applications)" 16 click 1
  # The tab has built its cells and taken the keyboard.
  settle 30
  before="$(first_row_light)"
  probe_start
  # Ten characters 150 ms apart: the first six match all 5,000 names
  # ("Bench Application NNNN"), then 1,000, 100, 10 and one.
  xdotool type --delay 150 "ation 4321"
  settle 15
  line="$(probe_stop)"
  after="$(first_row_light)"
  [ -z "${STALL_SHOTS:-}" ] || { mkdir -p "$STALL_SHOTS" && import -window root "$STALL_SHOTS/appsearch.png"; } || true
  # One match leaves the first row's right half dark: typing that reached
  # the search darkens it; typing that was lost leaves it as it was.
  local failure=""
  awk -v b="$before" -v a="$after" 'BEGIN { exit !(b ~ /^[0-9.]+$/ && a ~ /^[0-9.]+$/ && a < b - 0.2) }' ||
    failure="the typing changed nothing on the screen (the search never got it)"
  result appsearch "$line" "typed \"ation 4321\" into the search of 5,000 entries; first row's right half lit before $before, after $after (one match: dark)" "$failure"
  leave_island
}

scenario_quit() {
  fresh_app quit
  "$TOOLS/slow_owner" --delay 4 --copies 1 --text "held by a slow owner" >"$WORK/owner.log" 2>&1 &
  helper $!
  local owner=$! line start end status=exited
  probe_start
  # The application has asked and waits for its answer.
  wait_until 30 grep -q '^request' "$WORK/owner.log" || true
  start="$(now)"
  kill -TERM "$APP_PID"
  wait_until 30 bash -c "! kill -0 $APP_PID 2>/dev/null" || status="still running after 30 s"
  end="$(now)"
  line="$(probe_stop)"
  stop_pid "$owner"
  result quit "$line" "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "exit %.0f ms after SIGTERM", (e - s) * 1000 }') ($status; goal 1000 ms)" \
    "$([ "$status" = exited ] || echo "the application did not quit")"
  APP_PID=""
  stop_app
}

scenario_popup() {
  local count line shown i text
  # The records on disk (popup_shown: bench/session.sh).
  history_count() { python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$(history_file)" 2>/dev/null || echo "?"; }
  local first=yes
  for count in ${STALL_POPUP_RECORDS:-50 200}; do
    # Each count is a measurement of its own, on a display of its own.
    [ "$first" = yes ] || fresh_display
    first=no
    rm -rf "${WORK:?}/popup-$count"
    fresh_app "popup-$count"
    # Texts of one to three lines in the card, Chinese and Latin, some with
    # line breaks: each copied once the one before is stored.
    for i in $(seq 1 "$count"); do
      text="记录 $i：$(printf '复制的一段文字 copied text %.0s' $(seq 1 $((1 + i % 5))))"
      [ $((i % 4)) -ne 0 ] || text="$text"$'\n'"第二行 second line $i"
      copy_text "$text"
      wait_until 10 history_has "$text" || echo "popup: copy $i was not stored" >&2
    done
    # Started again with that history: the popup has never been shown.
    stop_app
    launch_app "$BIN"
    find_panel
    settle 60
    probe_start
    xdotool key super+v
    shown=no
    wait_until 20 popup_shown && shown=yes
    sleep 2
    line="$(probe_stop)"
    xdotool key Escape
    result "pop$count" "$line" "first popup after start, $count texts copied ($(history_count) records listed), shown: $shown" \
      "$([ "$shown" = yes ] || echo "Super+V showed no popup")"
  done
}

# The renderer's processes of APP_PID drawing FILE (their input is the file).
renderer_of() {
  local pid
  for pid in $(pgrep -P "$APP_PID" -x tarrowin-pdf-re 2>/dev/null || true); do
    [ "$(readlink "/proc/$pid/fd/0" 2>/dev/null)" = "$1" ] && echo "$pid"
  done
  return 0
}
drawing() { [ -n "$(renderer_of "$1")" ]; }
# start_on_shelf FOLDER: the application started with FOLDER as its shelf,
# confirmed by the user, its panel found and start-up settled.
start_on_shelf() {
  printf '{"settings.fileDataLocation": {"url": "file://%s/", "bookmark": {"$data": "%s"}, "usesDocumentsFolder": false}}\n' \
    "$1" "$(printf '%s' "$1" | base64 -w0)" >"$XDG_CONFIG_HOME/$STORE/defaults.json"
  stop_app
  launch_app "$BIN"
  find_panel
  settle 60
}

scenario_pdf() {
  local shelf line start end status=exited shown=no renderer
  private_home pdf
  export HOME="$WORK/pdf/home"
  shelf="$HOME/shelf"
  mkdir -p "$shelf" "$XDG_CONFIG_HOME/$STORE"
  write_pdf "$shelf/map.pdf" 300000
  write_pdf "$shelf/paper.pdf" 0
  # A day older: the page lists the small PDF first (newest first).
  touch -d '1 day ago' "$shelf/map.pdf"
  start_on_shelf "$shelf"
  local rss_before rss_after
  rss_before="$(awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$APP_PID/status")"
  probe_start
  hover_open
  xdotool mousemove "$(tab_x files)" 16 click 1
  # The tiles are drawn one after the other: the heavy one is drawing.
  wait_until 60 drawing "$shelf/map.pdf" || true
  renderer="$(renderer_of "$shelf/map.pdf")"
  # The small PDF's tile (the second file after the send cell), then Space.
  xdotool mousemove "$((X + WIDTH / 2 - 244))" "$((Y + 140))" click 1
  # Selected, the page takes the keyboard.
  sleep 0.6
  xdotool key space
  wait_until 20 pdf_page_shown && shown=yes
  [ -z "${STALL_SHOTS:-}" ] || { mkdir -p "$STALL_SHOTS" && import -window root "$STALL_SHOTS/pdf.png"; } || true
  sleep 0.3
  rss_after="$(awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$APP_PID/status")"
  [ -n "$(renderer_of "$shelf/map.pdf")" ] || renderer=""
  start="$(now)"
  kill -TERM "$APP_PID"
  wait_until 30 bash -c "! kill -0 $APP_PID 2>/dev/null" || status="still running after 30 s"
  end="$(now)"
  line="$(probe_stop)"
  local gone=yes
  [ -z "$renderer" ] || ! kill -0 "$renderer" 2>/dev/null || gone=no
  local failure=""
  [ -n "$renderer" ] || failure="the heavy page was not drawing when the preview opened and the application quit"
  [ "$shown" = yes ] || failure="${failure:+$failure; }the small PDF's page never showed in its preview"
  [ "$status" = exited ] || failure="${failure:+$failure; }the application did not quit"
  [ "$gone" = yes ] || failure="${failure:+$failure; }the renderer's process outlived the application"
  result pdf "$line" "preview shown: $shown; $(awk -v s="$start" -v e="$end" 'BEGIN { printf "exit %.0f ms after SIGTERM", (e - s) * 1000 }') ($status; goal 1000 ms); renderer gone: $gone; RSS ${rss_before} -> ${rss_after} MB" "$failure"
  APP_PID=""
  stop_app
}

# reads_shelf FOLDER: the application holds a file in FOLDER open.
reads_shelf() {
  local fd
  for fd in /proc/"$APP_PID"/fd/*; do
    case "$(readlink "$fd" 2>/dev/null)" in "$1"/*) return 0 ;; esac
  done
  return 1
}
# card_shown: the preview card's fill (0.12, 0.12, 0.14) in a strip just
# inside its left edge, beside its content (a picture fills the card's
# middle); the dimmed page is black there.
card_shown() {
  import -window root -depth 8 -crop "10x200+$((X + WIDTH / 2 - 206))+$((Y + 100))" txt:- 2>/dev/null | awk '
    /#1[EF]1[EF]2[2-6]|#201F2[2-6]|#1F202[2-6]/ { fill++ } END { exit !(fill > 1500) }'
}

scenario_slow() {
  local source shelf mounted line start end status=exited shown=0 round mount_pid
  [ -x "$SLOW_FOLDER" ] || { result slow "" "" "no slow folder program at $SLOW_FOLDER (build the tests with libfuse3-dev)"; return; }
  private_home slow
  export HOME="$WORK/slow/home"
  source="$HOME/source" shelf="$HOME/shelf"
  mkdir -p "$source" "$shelf" "$XDG_CONFIG_HOME/$STORE"
  # Eight pictures: a 13 KB JPEG and a 16-bit PNG first (newest first).
  convert -size 640x480 plasma:fractal -quality 80 "$source/photo.jpg"
  convert -size 640x480 gradient:red-blue -depth 16 "$source/deep.png"
  for round in 1 2 3 4 5 6; do
    convert -size 320x240 "plasma:" "$source/more-$round.png"
    touch -d "$((round + 1)) days ago" "$source/more-$round.png"
  done
  touch -d '1 hour ago' "$source/deep.png"
  # Every open and every read call of a file there answers 0.7 s late,
  # read from the folder each time (no page cache between).
  "$SLOW_FOLDER" "$source" "$shelf" 700 uncached >"$WORK/slow-folder.log" 2>&1 &
  mount_pid=$!
  wait_until 10 bash -c "grep -q ' $shelf ' /proc/self/mountinfo" || { result slow "" "" "the slow folder could not be mounted (FUSE)"; stop_pid "$mount_pid"; return; }
  start_on_shelf "$shelf"
  probe_start
  hover_open
  xdotool mousemove "$(tab_x files)" 16 click 1
  # The tiles' pictures are being read.
  wait_until 30 reads_shelf "$shelf" || true
  # The first two files' tiles in turn, four times each: Space, the card
  # shows, Escape (its picture still being read).
  for round in 0 1 2 3 4 5 6 7; do
    xdotool mousemove "$((X + WIDTH / 2 - 244 + round % 2 * 122))" "$((Y + 140))" click 1
    sleep 0.6
    xdotool key space
    wait_until 10 card_shown && shown=$((shown + 1))
    xdotool key Escape
    sleep 0.5
  done
  [ -z "${STALL_SHOTS:-}" ] || { mkdir -p "$STALL_SHOTS" && import -window root "$STALL_SHOTS/slow.png"; } || true
  xdotool key space
  sleep 0.3
  start="$(now)"
  kill -TERM "$APP_PID"
  wait_until 30 bash -c "! kill -0 $APP_PID 2>/dev/null" || status="still running after 30 s"
  end="$(now)"
  line="$(probe_stop)"
  APP_PID=""
  stop_app
  stop_pid "$mount_pid"
  grep -q " $shelf " /proc/self/mountinfo && umount -l "$shelf" 2>/dev/null || true
  local failure=""
  [ "$shown" = 8 ] || failure="the preview showed $shown times of 8"
  [ "$status" = exited ] || failure="${failure:+$failure; }the application did not quit"
  result slow "$line" "previews shown: $shown of 8; $(awk -v s="$start" -v e="$end" 'BEGIN { printf "exit %.0f ms after SIGTERM", (e - s) * 1000 }') ($status; goal 1000 ms)" "$failure"
}

for s in "${SCENARIOS[@]}"; do
  rows=${#RESULTS[@]}
  case "$s" in
    owner | png | sync | feed | apps | appsearch | quit | popup | pdf | slow) fresh_display; "scenario_$s" ;;
    *) echo "unknown scenario: $s" >&2; exit 2 ;;
  esac
  # A scenario that ended without a row has no figure either.
  [ ${#RESULTS[@]} -gt "$rows" ] || { RESULTS+=("$(printf '%-9s %8s ms %8s ms %8s ms %8s ms   %s' "$s" "?" "?" "?" "?" "no result")"); MISSING+=("$s (no result)"); }
done
stop_app

echo "Round trips of a _NET_WM_PING every 20 ms, from the probe's send to the answer's arrival:"
echo "ours: the application's; bare: a bare Qt window's beside it, same rounds; beyond: ours less bare, round by round."
echo "scenario    beyond       ours       bare   ours p99   (goal: beyond <= 50 ms)"
printf '%s\n' "${RESULTS[@]}"
# A scenario without a figure, or whose action did not happen, fails the
# run, whatever the others measured.
status=0
if [ ${#MISSING[@]} -gt 0 ]; then
  echo "no figure from: $(printf '%s\n' "${MISSING[@]}" | paste -sd';' - | sed 's/;/; /g')" >&2
  status=1
fi
if [ ${#FAILED[@]} -gt 0 ]; then
  echo "did not happen in: $(printf '%s\n' "${FAILED[@]}" | paste -sd';' - | sed 's/;/; /g')" >&2
  status=1
fi
exit "$status"
