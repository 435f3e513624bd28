#!/usr/bin/env bash
# Runs test_qvx on a virtual X display as a user would: clicks Run, then
# PutIntoClipBoard, reads the clipboard while the program still owns it, and compares
# it with the table the run must show. The children are fake_child copies.
#
# Usage: xvfb_test.sh <test_qvx> <fake_child> <gui_close_window>
# Exit code 77 (skipped) when the X tools are missing.
set -euo pipefail

if [ "${1:-}" = "--on-display" ]; then
  shift
  Work=$1
  Expected=$2
  CloseWindow=$3
  AppPid=""
  finish() {
    if [ -n "$AppPid" ] && kill -0 "$AppPid" 2>/dev/null; then kill "$AppPid" 2>/dev/null || true; fi
  }
  trap finish EXIT

  # Not the offscreen platform a caller's environment may name: this test wants X.
  unset QT_QPA_PLATFORM
  (cd / && exec "$Work/test_qvx") &
  AppPid=$!

  Wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^test_qvx$' | head -n 1) || true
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

  # Run (client 8, 448, 75 x 25): the click is over once the run has ended.
  xdotool mousemove --sync --window "$Wid" 45 460 click 1
  # PutIntoClipBoard (client 376, 448, 139 x 25). The click waits in the queue while
  # the run holds the program, so clipboard reads may find the old content (or none)
  # until the run is over.
  xdotool mousemove --sync --window "$Wid" 445 460 click 1
  Got=""
  for _ in $(seq 1 300); do
    Got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    case "$Got" in *"| Total time: "*) break ;; esac
    sleep 0.1
  done

  if ! kill -0 "$AppPid" 2>/dev/null; then
    echo "FAIL: test_qvx ended before it was closed" >&2
    exit 1
  fi

  # The processor line comes from this machine: it must name the processor the way the
  # program reads it; every other line is fixed.
  CpuName=$(grep -m 1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//' | tr -s ' \t' ' ' | sed 's/ *$//' | cut -c 1-54 || true)
  [ -n "$CpuName" ] || CpuName=unknow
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
    kill -0 "$AppPid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$AppPid" 2>/dev/null; then
    echo "FAIL: test_qvx still runs after its window was closed" >&2
    exit 1
  fi
  Status=0
  wait "$AppPid" || Status=$?
  AppPid=""
  if [ "$Status" -ne 0 ]; then
    echo "FAIL: test_qvx ended with status $Status" >&2
    exit 1
  fi
  echo "PASS"
  exit 0
fi

Usage="usage: xvfb_test.sh <test_qvx> <fake_child> <gui_close_window>"
Program=${1:?$Usage}
FakeChild=${2:?$Usage}
CloseWindow=${3:?$Usage}
for Tool in xvfb-run xauth xdotool xclip; do
  if ! command -v "$Tool" >/dev/null 2>&1; then
    echo "SKIP: $Tool is not installed" >&2
    exit 77
  fi
done

Work=$(mktemp -d "${TMPDIR:-/tmp}/qvx-xvfb-XXXXXX")
trap 'rm -rf "$Work"' EXIT

# The program starts its children from its own directory, so it runs from a copy.
cp "$Program" "$Work/test_qvx"
cp "$FakeChild" "$Work/bench_std.exe"
cp "$FakeChild" "$Work/bench_fmm.exe"
printf '%s\n' 'OUT 1.25x3000@450\n' >"$Work/bench_std.exe.script"
printf '%s\n' 'MATCH /mode=alphammx' 'OUT 2x500@60\n' 'ERR fmm: no MMX\n' 'MATCH *' 'OUT 2x500@60\n' \
  >"$Work/bench_fmm.exe.script"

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

xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" --on-display "$Work" "$Expected" "$CloseWindow"
