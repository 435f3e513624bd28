#!/usr/bin/env bash
# Tools for the window's documentation, run by hand on a virtual X display:
#
#   scripts/gui_measure.sh screenshot <dir> <out.png>
#       Starts <dir>/test_qvx (its children lie beside it), clicks Run, waits for the
#       run's end and saves a picture of the window.
#   scripts/gui_measure.sh startup <dir> [starts]
#       Starts <dir>/test_qvx repeatedly and prints the time from the start of the
#       process to its window being shown, each start and the median, in ms.
#   scripts/gui_measure.sh stall <dir>
#       Starts <dir>/test_qvx with QVX_MEASURE_STALL=1 (app/stall_probe.h: a 10 ms
#       timer on the GUI thread), clicks Run, waits for the run's end, closes the window
#       and prints the longest time the window handled no event, in ms. Closing uses
#       <dir>/../fixtures/gui_close_window when a test build put it there, else SIGTERM.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

if [ "${1:-}" = "--on-display" ]; then
  shift
  Mode=$1
  Dir=$2
  Arg=$3
  case "$Mode" in
    screenshot)
      QvxStartApp "$Dir/test_qvx"
      Wid=$(QvxFindWindow)
      [ -n "$Wid" ] || { echo "test_qvx showed no window within 30 s" >&2; exit 1; }
      # A whole run of the real children takes a while.
      QvxRunAndCopy "$Wid" 600 >/dev/null
      # Pointer away from the buttons, so none shows hovered.
      xdotool mousemove --sync 1200 1000
      sleep 0.5
      xwd -silent -id "$Wid" | convert xwd:- "$Arg"
      ;;
    startup)
      Times=()
      for _ in $(seq 1 "$Arg"); do
        Start=$(date +%s%N)
        QvxStartApp "$Dir/test_qvx"
        until xdotool search --onlyvisible --name '^test_qvx$' >/dev/null 2>&1; do
          if ! kill -0 "$QvxAppPid" 2>/dev/null; then
            Status=0
            wait "$QvxAppPid" || Status=$?
            echo "test_qvx ended with status $Status before its window showed" >&2
            exit 1
          fi
          if [ $(($(date +%s%N) - Start)) -gt 30000000000 ]; then
            echo "test_qvx showed no window within 30 s" >&2
            exit 1
          fi
          # Polling flat out would take the processor from the program it waits for.
          sleep 0.005
        done
        End=$(date +%s%N)
        Times+=($(((End - Start) / 1000000)))
        QvxKillApp
        sleep 0.3
      done
      echo "starts (ms): ${Times[*]}"
      Sorted=($(printf '%s\n' "${Times[@]}" | sort -n))
      echo "median (ms): ${Sorted[$((${#Sorted[@]} / 2))]}"
      ;;
    stall)
      Log=$(mktemp "${TMPDIR:-/tmp}/qvx-stall-XXXXXX")
      QVX_MEASURE_STALL=1 QvxStartApp "$Dir/test_qvx" 2>"$Log"
      Wid=$(QvxFindWindow)
      [ -n "$Wid" ] || { echo "test_qvx showed no window within 30 s" >&2; exit 1; }
      Started=$SECONDS
      QvxRunAndCopy "$Wid" 600 | grep -q '| Total time: ' || { echo "the run gave no table within 600 s" >&2; exit 1; }
      Seconds=$((SECONDS - Started))
      if [ -x "$Dir/../fixtures/gui_close_window" ]; then "$Dir/../fixtures/gui_close_window" "$Wid"
      else kill -TERM "$QvxAppPid"
      fi
      Status=0
      wait "$QvxAppPid" || Status=$?
      QvxAppPid=""
      Stall=$(sed -n 's/^longest stall: \([0-9]*\) ms$/\1/p' "$Log")
      rm -f "$Log"
      [ -n "$Stall" ] || { echo "test_qvx (status $Status) logged no stall" >&2; exit 1; }
      echo "run and copy: about $Seconds s; longest stall: $Stall ms"
      ;;
  esac
  exit 0
fi

Mode=${1:?usage: gui_measure.sh screenshot <dir> <out.png> | startup <dir> [starts] | stall <dir>}
Dir=$(cd "${2:?directory of test_qvx}" && pwd)
case "$Mode" in
  screenshot)
    Arg=$(realpath -m "${3:?output picture}")
    QvxRequireTools xvfb-run xauth xdotool xclip xwd convert
    ;;
  startup)
    Arg=${3:-15}
    QvxRequireTools xvfb-run xauth xdotool
    ;;
  stall)
    Arg=""
    QvxRequireTools xvfb-run xauth xdotool xclip
    ;;
  *) echo "unknown mode $Mode" >&2; exit 2 ;;
esac
QvxOnDisplay "$0" "$Mode" "$Dir" "$Arg"
