#!/usr/bin/env bash
# Runs test_qvx on a virtual X display as a user would: starts a run with Alt+R, clicks
# PutIntoClipBoard once it is over, reads the clipboard while the program still owns it
# and compares it with the table the run must show. Then, with slow children, resizes
# the window during a run (the new area must be painted at once) and closes it during
# a run (the program must end, its children with it). The children are fake_child
# copies.
#
# Usage: xvfb_test.sh <test_qvx> <fake_child> <gui_close_window> <test_qvx_cli>
# Exit code 77 (skipped) when the X tools are missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb_lib.sh"

if [ "${1:-}" = "--on-display" ]; then
  shift
  Work=$1
  Expected=$2
  CloseWindow=$3

  QvxStartApp "$Work/test_qvx" /
  Wid=$(QvxFindWindow)
  if [ -z "$Wid" ]; then
    echo "FAIL: the window test_qvx did not show within 30 s" >&2
    exit 1
  fi

  # No window manager runs here, so the outer frame is the client area itself.
  Geometry=$(xdotool getwindowgeometry "$Wid" | tr -s ' ' | tr '\n' ' ')
  case "$Geometry" in
    *"Position: 337,174 "*"Geometry: 530x514 "*) ;;
    *)
      echo "FAIL: window geometry: $Geometry" >&2
      exit 1
      ;;
  esac

  # The answer line between the buttons is empty before the run.
  Room="135x25+165+448"
  Before=$(xwd -silent -id "$Wid" | convert xwd:- -crop "$Room" +repage -format '%k' info:)
  # Alt+R once a click into the memo has made the window the active one (no window
  # manager activates it here).
  xdotool mousemove --sync --window "$Wid" 260 200 click 1
  xdotool key alt+r
  Got=$(QvxCopyTable "$Wid" 30)
  # The children's pictures differ: the line shows, drawn in more than one colour.
  xdotool mousemove --sync 1200 1000
  sleep 0.3
  After=$(xwd -silent -id "$Wid" | convert xwd:- -crop "$Room" +repage -format '%k' info:)
  if [ "$Before" != 1 ] || [ "$After" -le 1 ]; then
    echo "FAIL: answer line: $Before colour(s) before the run, $After after it" >&2
    exit 1
  fi

  if ! kill -0 "$QvxAppPid" 2>/dev/null; then
    echo "FAIL: test_qvx ended before it was closed" >&2
    exit 1
  fi

  # The processor line comes from this machine: it must name the processor the way the
  # program reads it (the console runner's --cpu shows that name); every other line is
  # fixed.
  CpuName=$(cd / && "$Work/test_qvx_cli" --cpu | sed -n '1s/^Processor: //p')
  GotCpuLine=$(printf '%s\n' "$Got" | sed -n 2p)
  case "$GotCpuLine" in
    "| CPU: $CpuName"*"|") ;;
    *)
      echo "FAIL: processor line: '$GotCpuLine', expected '| CPU: $CpuName ... |'" >&2
      exit 1
      ;;
  esac
  # The run's own time under the table differs from run to run: it is put as T.
  if ! diff -u <(printf '%s\n' "$Expected" | sed 2d) \
    <(printf '%s\n' "$Got" | sed 2d | sed -E 's/the run took [0-9]+\.[0-9] s/the run took T s/'); then
    echo "FAIL: the clipboard does not hold the expected table (diff above, processor line left out)" >&2
    exit 1
  fi

  # The comparison window: Alt+C opens it; Ctrl+Return runs FastMM against Default in
  # rounds to its verdicts, which Copy (Ctrl+Shift+C) gives as the console runner's
  # table; Esc stops a comparison whose child ignores SIGTERM, and no child is left a
  # second later; Ctrl+W closes the window.
  printf '%s\n' 'MATCH --version' 'OUT fake 1\n' 'MATCH *' 'OUT 1.000x1@2\n' >"$Work/bench_std.exe.script"
  printf '%s\n' 'MATCH --version' 'OUT fake 1\n' 'MATCH *' 'OUT 1.100x1@2\n' >"$Work/bench_fmm.exe.script"
  printf 'cleared' | xclip -selection clipboard
  xdotool mousemove --sync --window "$Wid" 260 200 click 1
  xdotool key alt+c
  Cwid=$(timeout 30 xdotool search --sync --onlyvisible --name '^test_qvx: compare$' | head -n 1 || true)
  if [ -z "$Cwid" ]; then
    echo "FAIL: Alt+C showed no comparison window" >&2
    exit 1
  fi
  xdotool windowfocus --sync "$Cwid"
  xdotool key ctrl+Return
  Got=""
  for _ in $(seq 1 60); do
    xdotool windowfocus --sync "$Cwid" key ctrl+shift+c
    Got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    case "$Got" in *"| Test name"*) break ;; esac
    sleep 0.5
  done
  Slower=$(printf '%s\n' "$Got" | grep -c 'FastMM slower' || true)
  if [ "$Slower" -ne 8 ]; then
    echo "FAIL: the comparison window's table holds $Slower cells 'FastMM slower', not 8:" >&2
    printf '%s\n' "$Got" >&2
    exit 1
  fi
  for Child in bench_std.exe bench_fmm.exe; do
    printf '%s\n' 'MATCH --version' 'OUT fake 1\n' 'MATCH *' 'IGNORE 15' 'SLEEP 30000' >"$Work/$Child.script"
  done
  xdotool windowfocus --sync "$Cwid" key ctrl+Return
  for _ in $(seq 1 100); do
    pgrep -f "$Work/bench_" >/dev/null && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$Cwid" key Escape
  sleep 1
  if pgrep -f "$Work/bench_" >/dev/null; then
    echo "FAIL: a child still runs a second after Stop" >&2
    exit 1
  fi
  xdotool windowfocus --sync "$Cwid" key ctrl+w
  sleep 0.3
  if xdotool search --onlyvisible --name '^test_qvx: compare$' >/dev/null 2>&1; then
    echo "FAIL: Ctrl+W left the comparison window open" >&2
    exit 1
  fi

  # Slow children from here on: each start sleeps, so a run lasts several seconds.
  for Child in bench_std.exe bench_fmm.exe; do
    printf '%s\n' 'SLEEP 400' 'OUT 1.25x3000@450\n' >"$Work/$Child.script"
  done
  # Another run's end must not be mistaken for this one's.
  printf 'cleared' | xclip -selection clipboard

  # A resize during a run takes effect during the run: the area the window gains is
  # painted, not left black, while a child still runs.
  QvxClickRun "$Wid"
  sleep 1
  xdotool windowsize "$Wid" 800 700
  sleep 0.5
  NewArea=$(xwd -silent -id "$Wid" | convert xwd:- -crop 250x150+540+520 +repage -format '%[fx:mean]' info:)
  if ! pgrep -f "$Work/bench_" >/dev/null; then
    echo "FAIL: the run was over before the resize could be checked" >&2
    exit 1
  fi
  if [ "$(awk -v M="$NewArea" 'BEGIN { print (M > 0.05) }')" != 1 ]; then
    echo "FAIL: the area a resize during a run added stays unpainted (mean $NewArea)" >&2
    exit 1
  fi
  # PutIntoClipBoard keeps to the bottom right corner: 270 wider, 186 taller.
  Got=$(QvxCopyTable "$Wid" 60 715 646)
  case "$Got" in
    *"| Total time: 20.00 sec"*) ;;
    *)
      echo "FAIL: no table after the run with a resize: $Got" >&2
      exit 1
      ;;
  esac

  # Closing the window during a run ends the program without a prompt, and the child
  # in progress with it.
  xdotool mousemove --sync --window "$Wid" 45 646 click 1
  sleep 1
  if ! pgrep -f "$Work/bench_" >/dev/null; then
    echo "FAIL: no child runs after Run was clicked" >&2
    exit 1
  fi
  "$CloseWindow" "$Wid"
  for _ in $(seq 1 50); do
    kill -0 "$QvxAppPid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$QvxAppPid" 2>/dev/null; then
    echo "FAIL: test_qvx still runs after its window was closed" >&2
    exit 1
  fi
  Status=0
  wait "$QvxAppPid" || Status=$?
  QvxAppPid=""
  if [ "$Status" -ne 0 ]; then
    echo "FAIL: test_qvx ended with status $Status" >&2
    exit 1
  fi
  if pgrep -f "$Work/bench_" >/dev/null; then
    echo "FAIL: a child outlived the window closed during a run" >&2
    exit 1
  fi
  echo "PASS"
  exit 0
fi

Usage="usage: xvfb_test.sh <test_qvx> <fake_child> <gui_close_window> <test_qvx_cli>"
Program=${1:?$Usage}
FakeChild=${2:?$Usage}
CloseWindow=${3:?$Usage}
Cli=${4:?$Usage}
QvxRequireTools xvfb-run xauth xdotool xclip xwd convert pgrep awk

Work=$(mktemp -d "${TMPDIR:-/tmp}/qvx-xvfb-XXXXXX")
trap 'rm -rf "$Work"' EXIT

# The program starts its children from its own directory, so it runs from a copy.
cp "$Program" "$Work/test_qvx"
cp "$Cli" "$Work/test_qvx_cli"
cp "$FakeChild" "$Work/bench_std.exe"
cp "$FakeChild" "$Work/bench_fmm.exe"
# The two children's checksums differ, so the window warns that its figures cannot be
# compared; the memo and the clipboard show only the table.
printf '%s\n' 'OUT 1.25x3000@450\nchecksum 0000000a\n' >"$Work/bench_std.exe.script"
printf '%s\n' 'MATCH /mode=alphammx' 'OUT 2x500@60\nchecksum 0000000b\n' 'ERR fmm: no MMX\n' 'MATCH *' \
  'OUT 2x500@60\nchecksum 0000000b\n' >"$Work/bench_fmm.exe.script"

Expected='|-------------------------------------------|
| CPU: (this machine)
|-------------------------------------------|
| Test name        | sec  | bps  | fillrate |
|-------------------------------------------|
| Test 1, Default: noise, 256x256, x2000    |
|-------------------------------------------|
| Draw (copy)      | 1.25 | 3000 | 450      |
| Draw alpha       | 1.25 | 3000 | 450      |
| Draw alpha (MMX) | 1.25 | 3000 | 450      |
| Fill MMX         | 1.25 | 3000 | 450      |
| Fill SSE         | 1.25 | 3000 | 450      |
|-------------------------------------------|
| Test 2, FastMM: noise, 256x256, x2000     |
|-------------------------------------------|
| Draw (copy)      | 2    | 500  | 60       |
| Draw alpha       | 2    | 500  | 60       |
| Draw alpha (MMX) | 2    | 500  | 60       |
| Fill MMX         | 2    | 500  | 60       |
| Fill SSE         | 2    | 500  | 60       |
|-------------------------------------------|
| Test 3, Default: noise, 800x600, x1000    |
|-------------------------------------------|
| Draw (copy)      | 1.25 | 3000 | 450      |
| Draw alpha       | 1.25 | 3000 | 450      |
| Draw alpha (MMX) | 1.25 | 3000 | 450      |
|-------------------------------------------|
| Test 4, FastMM: noise, 800x600, x1000     |
|-------------------------------------------|
| Draw (copy)      | 2    | 500  | 60       |
| Draw alpha       | 2    | 500  | 60       |
| Draw alpha (MMX) | 2    | 500  | 60       |
|-------------------------------------------|
| Total time: 26.00 sec                     |
|-------------------------------------------|
sec: the wall clock; Total time: the sum of the sec column; the run took T s
Errors:
fmm: no MMX
fmm: no MMX'

QvxOnDisplay "$0" "$Work" "$Expected" "$CloseWindow"
