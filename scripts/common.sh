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
  ${sudo}apt-get update -qq
  ${sudo}apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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

# Starts Xvfb on a display it picks itself (so parallel runs never share
# one) with openbox; sets DISPLAY, XVFB_PID and WM_PID. Both run in a session
# of their own, so Ctrl-C in the terminal reaches only the application; the
# caller stops them with stop_virtual_display.
# start_virtual_display [WIDTHxHEIGHT]: the screen defaults to 1920x1080.
start_virtual_display() {
  local f n="" size="${1:-1920x1080}"
  f=$(mktemp)
  # What Xvfb and the window manager say goes to a log, shown when one of
  # them does not come up.
  DISPLAY_LOG=$(mktemp)
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp +extension XInputExtension \
    3>"$f" >"$DISPLAY_LOG" 2>&1 </dev/null &
  XVFB_PID=$!
  # Xvfb writes its display number once it accepts connections (bounded at
  # a minute: a busy machine is slow, only a broken one takes that long).
  for _ in $(seq 1 1200); do
    n=$(tr -d '[:space:]' <"$f")
    [ -n "$n" ] && break
    sleep 0.05
  done
  rm -f "$f"
  [ -n "$n" ] || { echo "Xvfb did not start:" >&2; cat "$DISPLAY_LOG" >&2; return 1; }
  export DISPLAY=":$n"
  # Tests that change the server's state (its keyboard layout) check that
  # they run on this display, never on a user's.
  export TARROWIN_TEST_DISPLAY="$DISPLAY"
  setsid openbox >>"$DISPLAY_LOG" 2>&1 </dev/null &
  WM_PID=$!
  # The window manager is up once it announces itself on the root window.
  local managed=0
  for _ in $(seq 1 1200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then managed=1; break; fi
    sleep 0.05
  done
  [ "$managed" = 1 ] || { echo "openbox did not start:" >&2; cat "$DISPLAY_LOG" >&2; return 1; }
}

stop_virtual_display() {
  local pid
  for pid in "${WM_PID:-}" "${XVFB_PID:-}"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    # Bounded wait: a process that ignores the request is killed.
    for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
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
