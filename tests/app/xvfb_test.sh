#!/usr/bin/env bash
# Runs test_qvx on a virtual X display as a user would: clicks Run, then
# PutIntoClipBoard, reads the clipboard while the program still owns it, and compares
# it with the table the run must show. The children are fake_child copies.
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

  # The warning line's room between the buttons is empty before the run.
  Room="281x25+89+448"
  Before=$(xwd -silent -id "$Wid" | convert xwd:- -crop "$Room" +repage -format '%k' info:)
  Got=$(QvxRunAndCopy "$Wid" 30)
  # The children's pictures differ: the line shows, drawn in more than one colour.
  xdotool mousemove --sync 1200 1000
  sleep 0.3
  After=$(xwd -silent -id "$Wid" | convert xwd:- -crop "$Room" +repage -format '%k' info:)
  if [ "$Before" != 1 ] || [ "$After" -le 1 ]; then
    echo "FAIL: warning line: $Before colour(s) before the run, $After after it" >&2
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
  if ! diff -u <(printf '%s\n' "$Expected" | sed 2d) <(printf '%s\n' "$Got" | sed 2d); then
    echo "FAIL: the clipboard does not hold the expected table (diff above, processor line left out)" >&2
    exit 1
  fi

  # Closing the window ends the program without a prompt.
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
  echo "PASS"
  exit 0
fi

Usage="usage: xvfb_test.sh <test_qvx> <fake_child> <gui_close_window> <test_qvx_cli>"
Program=${1:?$Usage}
FakeChild=${2:?$Usage}
CloseWindow=${3:?$Usage}
Cli=${4:?$Usage}
QvxRequireTools xvfb-run xauth xdotool xclip xwd convert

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
Errors:
fmm: no MMX
fmm: no MMX'

QvxOnDisplay "$0" "$Work" "$Expected" "$CloseWindow"
