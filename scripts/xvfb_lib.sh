# Sourced by the scripts that drive test_qvx on a virtual X display
# (tests/app/xvfb_test.sh, scripts/gui_measure.sh): the display, the program's start
# and end, its window, and the Run and copy clicks.
#
# A script calls QvxOnDisplay "$0" ARGS... to run itself again as
# "bash SCRIPT --on-display ARGS..." on a fresh virtual display.

# Exits with 77 (skipped) when one of the named tools is missing.
QvxRequireTools() {
  local Tool
  for Tool in "$@"; do
    if ! command -v "$Tool" >/dev/null 2>&1; then
      echo "SKIP: $Tool is not installed" >&2
      exit 77
    fi
  done
}

QvxOnDisplay() {
  local Script=$1
  shift
  xvfb-run -a -s '-screen 0 1280x1024x24' bash "$Script" --on-display "$@"
}

# The program started by QvxStartApp, until it has ended and been reaped.
QvxAppPid=""

QvxKillApp() {
  if [ -n "$QvxAppPid" ] && kill -0 "$QvxAppPid" 2>/dev/null; then kill "$QvxAppPid" 2>/dev/null || true; fi
  if [ -n "$QvxAppPid" ]; then wait "$QvxAppPid" 2>/dev/null || true; fi
  QvxAppPid=""
}

# Starts PROGRAM from DIR on the display, never on a platform (offscreen) that the
# caller's environment may name, and ends it when the script exits.
QvxStartApp() {
  local Program=$1 Dir=${2:-.}
  (cd "$Dir" && unset QT_QPA_PLATFORM && exec "$Program") &
  QvxAppPid=$!
  trap QvxKillApp EXIT
}

# Prints the id of the window test_qvx once it shows, within 30 s; nothing otherwise.
# The anchored name leaves out the toolkit's hidden selection-owner window.
QvxFindWindow() {
  timeout 30 xdotool search --sync --onlyvisible --name '^test_qvx$' | head -n 1 || true
}

# Clicks Run (client 8, 448, 75 x 25, at the opening size).
QvxClickRun() {
  xdotool mousemove --sync --window "$1" 45 460 click 1
}

# Clicks PutIntoClipBoard (client X Y, by default its place at the opening size) until
# the clipboard holds a whole table, waiting at most SECONDS, and prints the clipboard.
# The button is disabled while a run goes, so the clicks before its end do nothing.
QvxCopyTable() {
  local Wid=$1 Seconds=$2 X=${3:-445} Y=${4:-460} Got="" Deadline
  Deadline=$((SECONDS + Seconds))
  # Once: a --sync move to where the pointer already is waits for a move that never comes.
  xdotool mousemove --sync --window "$Wid" "$X" "$Y"
  while [ "$SECONDS" -lt "$Deadline" ]; do
    xdotool click 1
    Got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    case "$Got" in *"| Total time: "*) break ;; esac
    sleep 0.2
  done
  printf '%s\n' "$Got"
}

# Clicks Run, then copies the table once the run is over (see QvxCopyTable).
QvxRunAndCopy() {
  QvxClickRun "$1"
  QvxCopyTable "$1" "$2"
}
