# Shared by scripts/run and scripts/test. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${TARROWIN_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# now: seconds since the epoch, with fractions.
now() { date +%s.%N; }

# children_cpu: user and system CPU seconds of this shell's finished child
# processes so far (their children included), as "USER SYSTEM".
children_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f %.2f", $14 / hz, $15 / hz }' "/proc/$$/stat"
}

# cost_line WHAT START CPU_AT_START: "WHAT: N min wall, N CPU-min (user + system)".
cost_line() {
  local what="$1" start="$2" cpu0="$3" cpu1
  cpu1=$(children_cpu)
  awk -v w="$what" -v s="$start" -v e="$(now)" -v a="$cpu0" -v b="$cpu1" 'BEGIN {
    split(a, x, " "); split(b, y, " "); u = y[1] - x[1]; k = y[2] - x[2];
    printf "%s: %.1f min wall, %.1f CPU-min (%.1f user + %.1f system)\n", w, (e - s) / 60, (u + k) / 60, u / 60, k / 60 }'
}

# Installs the Debian packages of scripts/packages.txt that are missing,
# after asking on a terminal. Without a terminal it installs them only as
# root (a container or CI machine) or with TARROWIN_INSTALL_PACKAGES=1, and
# otherwise prints the command and stops.
ensure_packages() {
  local wanted missing=() sudo="" command answer
  echo "Checking the packages of scripts/packages.txt."
  mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$ROOT/scripts/packages.txt" | tr -s ' \t' '\n' | grep -v '^$')
  # One query for all: a package that is not installed is missing.
  mapfile -t missing < <(
    { dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true; } |
      awk '$2 == "ii" { print $1 }' | sort -u | comm -23 <(printf '%s\n' "${wanted[@]}" | sort -u) -)
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo "
  command="${sudo}apt-get install --no-install-recommends ${missing[*]}"
  echo "Missing Debian packages: ${missing[*]}"
  if [ -t 0 ] && [ -t 1 ]; then
    read -r -p "Install them now (${command})? [Y/n] " answer || answer=n
    case "$answer" in
      "" | y | Y | yes | Yes) ;;
      *) echo "Install them, then run this again:"; echo "  $command"; exit 1 ;;
    esac
  elif [ -n "$sudo" ] && [ "${TARROWIN_INSTALL_PACKAGES:-0}" != 1 ]; then
    echo "Install them, then run this again (TARROWIN_INSTALL_PACKAGES=1 lets this script do it):"
    echo "  $command"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt_get_waiting ${sudo}apt-get update -qq
  apt_get_waiting ${sudo}apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# How long a package install waits for another one (apt, dpkg, an automatic
# upgrade) that holds the package lock.
APT_LOCK_WAIT_SECONDS="${TARROWIN_APT_LOCK_WAIT_SECONDS:-900}"

# apt_get_waiting [sudo] apt-get ARGS...: runs it; while another install
# holds the package lock it says so and tries again every five seconds, up
# to APT_LOCK_WAIT_SECONDS. Shows apt's output when it fails.
apt_get_waiting() {
  local output status started=$SECONDS told=0
  while :; do
    status=0
    output=$("$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] && return 0
    if ! grep -q -E 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' <<<"$output"; then
      echo "$output" >&2
      return "$status"
    fi
    if [ $((SECONDS - started)) -ge "$APT_LOCK_WAIT_SECONDS" ]; then
      echo "$output" >&2
      echo "Another package install still held apt's lock after $APT_LOCK_WAIT_SECONDS s; run this again once it has finished." >&2
      return "$status"
    fi
    if [ "$told" = 0 ]; then
      echo "Another package install holds apt's lock; waiting for it to finish (up to $APT_LOCK_WAIT_SECONDS s):"
      grep -m1 -E 'Could not get lock|Unable to lock|Unable to acquire' <<<"$output" | sed 's/^E: /  /'
      told=1
    fi
    sleep 5
  done
}

# configure_and_build BUILD_DIR BUILD_TYPE [extra cmake args...]
# A build folder made with other extra arguments (an older script) is
# configured again with these.
configure_and_build() {
  local dir="$1" type="$2"
  shift 2
  local stamp="$dir/tarrowin-configure-arguments"
  if [ ! -f "$dir/build.ninja" ]; then
    # TARROWIN_PCH=0 turns precompiled headers off: slower from scratch, but
    # then checkouts in other folders share every unchanged object through
    # the compiler cache.
    local pch=()
    [ "${TARROWIN_PCH:-1}" = 0 ] && pch=(-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
    echo "Configuring the build in $dir."
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${pch[@]}" "$@" >/dev/null
    printf '%s\n' "$@" >"$stamp"
  elif [ "$(cat "$stamp" 2>/dev/null)" != "$(printf '%s\n' "$@")" ]; then
    echo "Configuring the build in $dir again (its options changed)."
    cmake "$dir" "$@" >/dev/null
    printf '%s\n' "$@" >"$stamp"
  fi
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  # Precompiled headers are cacheable only with these; the base folder lets
  # checkouts in sibling folders share one cache.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}"
  export CCACHE_NOHASHDIR=1
  echo "Building in $dir with $JOBS jobs (ninja shows [done/total])."
  cmake --build "$dir" -j "$JOBS"
}

# How long the virtual display, and then its window manager, may take to come
# up: a busy machine is slow, only a broken one takes this long.
DISPLAY_START_SECONDS="${TARROWIN_DISPLAY_START_SECONDS:-180}"

# Starts Xvfb on a display it picks itself (so parallel runs never share
# one) with openbox; sets DISPLAY, XVFB_PID and WM_PID. Both run in a session
# of their own, so Ctrl-C in the terminal reaches only the application; the
# caller stops them with stop_virtual_display. When either does not come up,
# it says why, stops what it started and returns 1.
# start_virtual_display [WIDTHxHEIGHT [MONITORS]]: the screen defaults to
# 1920x1080; MONITORS (default 1) side by side share its width as RandR
# monitors, which Qt reports as that many screens (the leftmost the primary).
start_virtual_display() {
  local size="${1:-1920x1080}" monitors="${2:-1}" pipe_dir fd n="" status started waited
  # What Xvfb and the window manager say goes to a log, shown when one of
  # them does not come up.
  DISPLAY_LOG=$(mktemp)
  # Xvfb writes its display number into a pipe once it accepts connections
  # (it takes no lock file and picks the first number no running server
  # listens on). The pipe is opened for reading and writing, so neither side
  # waits for the other to open it.
  pipe_dir=$(mktemp -d)
  mkfifo "$pipe_dir/display"
  exec {fd}<>"$pipe_dir/display"
  started=$SECONDS
  # -noreset: by default the server resets when its last client leaves, and
  # a client that connects during the reset is turned away. The check below
  # is such a last client, and openbox, started right after it, then failed
  # to open the display (seen on a busy machine while displays of other runs
  # started and stopped: the reset took long enough to be met).
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset +extension XInputExtension \
    3>"$pipe_dir/display" >"$DISPLAY_LOG" 2>&1 </dev/null &
  XVFB_PID=$!
  # A read that times out keeps what it had read of the line (a starved
  # shell can be woken between Xvfb's digits and its newline): the number
  # is what came before the newline, across time-outs.
  local part
  while :; do
    part=""
    if read -r -t 1 -u "$fd" part; then
      n="$n$part"
      [ -n "$n" ] && break
    else
      n="$n$part"
    fi
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
      status=0
      wait "$XVFB_PID" 2>/dev/null || status=$?
      exec {fd}<&-
      rm -rf "$pipe_dir"
      display_start_failed "Xvfb ended (exit status $status) after $((SECONDS - started)) s, before it had a display."
      return 1
    fi
    if [ $((SECONDS - started)) -ge "$DISPLAY_START_SECONDS" ]; then
      exec {fd}<&-
      rm -rf "$pipe_dir"
      display_start_failed "Xvfb had no display after ${DISPLAY_START_SECONDS} s, though it still ran ($(process_state "$XVFB_PID")); it was stopped."
      return 1
    fi
  done
  exec {fd}<&-
  rm -rf "$pipe_dir"
  waited=$((SECONDS - started))
  [ "$waited" -lt 10 ] || echo "The virtual display :$n took $waited s to start (a busy machine)." >&2
  export DISPLAY=":$n"
  # Tests that change the server's state (its keyboard layout) check that
  # they run on this display, never on a user's.
  export TARROWIN_TEST_DISPLAY="$DISPLAY"
  started=$SECONDS
  # The server answers a client before the window manager is started: a
  # window manager that cannot open the display gives up at once.
  until xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || [ $((SECONDS - started)) -ge "$DISPLAY_START_SECONDS" ]; then
      display_start_failed "Xvfb named the display $DISPLAY but did not answer on it ($(process_state "$XVFB_PID"))."
      return 1
    fi
    sleep 0.05
  done
  if [ "$monitors" -gt 1 ] && ! split_into_monitors "$size" "$monitors"; then
    display_start_failed "xrandr could not split the screen of $DISPLAY into $monitors monitors."
    return 1
  fi
  local attempts=0
  setsid openbox >>"$DISPLAY_LOG" 2>&1 </dev/null &
  WM_PID=$!
  # The window manager is up once it announces itself on the root window.
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if ! kill -0 "$WM_PID" 2>/dev/null; then
      status=0
      wait "$WM_PID" 2>/dev/null || status=$?
      attempts=$((attempts + 1))
      # A display that answers and still turns openbox away is started
      # again with it; a third failure is reported.
      if [ "$attempts" -lt 3 ] && xprop -root >/dev/null 2>&1; then
        echo "openbox ended (exit status $status) before it managed $DISPLAY; starting it again." >&2
        setsid openbox >>"$DISPLAY_LOG" 2>&1 </dev/null &
        WM_PID=$!
        continue
      fi
      display_start_failed "openbox ended (exit status $status) after $((SECONDS - started)) s, before it managed the display $DISPLAY."
      return 1
    fi
    if [ $((SECONDS - started)) -ge "$DISPLAY_START_SECONDS" ]; then
      display_start_failed "openbox did not manage the display $DISPLAY within ${DISPLAY_START_SECONDS} s, though it still ran ($(process_state "$WM_PID")); it was stopped."
      return 1
    fi
    sleep 0.1
  done
  waited=$((SECONDS - started))
  [ "$waited" -lt 10 ] || echo "openbox took $waited s to manage the display $DISPLAY (a busy machine)." >&2
  return 0
}

# split_into_monitors WIDTHxHEIGHT COUNT: COUNT monitors of equal width side
# by side on the display's one screen (96 dots an inch), the first on its
# output (the primary), the others on none.
split_into_monitors() {
  local width="${1%x*}" height="${1#*x}" count="$2" i each output
  each=$((width / count))
  for ((i = 0; i < count; i++)); do
    output=none
    [ "$i" -eq 0 ] && output=screen
    xrandr --setmonitor "tarrowin-$i" "${each}/$((each * 254 / 960))x${height}/$((height * 254 / 960))+$((i * each))+0" \
      "$output" >>"$DISPLAY_LOG" 2>&1 || return 1
  done
  [ "$(xrandr --listmonitors | head -n 1)" = "Monitors: $count" ]
}

# process_state PID: what the process is doing, as the kernel tells it.
process_state() {
  local pid="$1" state wchan
  state=$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$pid/stat" 2>/dev/null || true)
  wchan=$(tr -d '\0' <"/proc/$pid/wchan" 2>/dev/null || true)
  [ "$wchan" = 0 ] && wchan=""
  echo "state ${state:-unknown}${wchan:+, waiting in $wchan}; its session: $(ps -o pid=,stat=,etimes=,args= -s "$pid" 2>/dev/null | tr -s ' ' | paste -sd ';' -)"
}

# display_start_failed MESSAGE: says why, shows the log and stops what
# start_virtual_display started.
display_start_failed() {
  echo "The virtual display did not start: $1" >&2
  if [ -s "${DISPLAY_LOG:-}" ]; then
    echo "What Xvfb and openbox printed:" >&2
    cat "$DISPLAY_LOG" >&2
  else
    echo "Xvfb and openbox printed nothing." >&2
  fi
  stop_virtual_display
}

# session_runs PID: a process of the session PID leads still runs (one
# that has ended and waits for its parent to take its status does not).
session_runs() {
  ps -o stat= -s "$1" 2>/dev/null | grep -qv '^Z'
}

# stop_session PID: stops the process PID and everything in its session
# (TERM, then KILL to what is left after two seconds) and waits until they
# are gone.
stop_session() {
  local pid="$1"
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 40); do
    session_runs "$pid" || break
    sleep 0.05
  done
  pkill -KILL -s "$pid" 2>/dev/null || true
  # The kernel ends killed processes a moment later; the leader's status is
  # taken here (it is this shell's child).
  for _ in $(seq 1 200); do
    session_runs "$pid" || break
    sleep 0.05
  done
  wait "$pid" 2>/dev/null || true
}

stop_virtual_display() {
  local pid
  for pid in "${WM_PID:-}" "${XVFB_PID:-}"; do
    [ -n "$pid" ] && stop_session "$pid"
  done
  WM_PID="" XVFB_PID=""
  [ -z "${DISPLAY_LOG:-}" ] || rm -f "$DISPLAY_LOG"
  DISPLAY_LOG=""
}

# skipped_summary RESULTS_DIR: one line naming every test that was skipped
# and why, from the XML reports the test programs wrote (GTEST_OUTPUT), so
# coverage lost to a missing program shows in every log.
skipped_summary() {
  local dir="$1"
  perl -e '
    my (%why, $count);
    for my $file (sort glob("$ARGV[0]/*.xml")) {
      open(my $in, "<", $file) or next;
      local $/; my $xml = <$in>;
      (my $program = $file) =~ s{.*/|\.xml$}{}g;
      while ($xml =~ m{<testcase name="([^"]*)"[^>]*classname="([^"]*)"[^>]*>\s*<skipped message="([^"]*)"}g) {
        my ($test, $suite, $message) = ($1, $2, $3);
        for ($message) {
          s/&#x0A;/\n/g; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/\x27/g; s/&amp;/&/g;
          s/^[^\n]*:\d+\n//; s/^Skipped\n?//; s/\s+/ /g; s/^ | $//g;
        }
        $message = "no reason given" if $message eq "";
        push @{$why{$message}}, "$program $suite.$test";
        $count++;
      }
    }
    if (!$count) { print "Skipped tests: none\n"; exit 0; }
    print "Skipped tests: $count -- ",
      join("; ", map { join(", ", @{$why{$_}}) . " ($_)" } sort keys %why), "\n";
  ' "$dir"
}
