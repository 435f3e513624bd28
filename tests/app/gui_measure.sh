#!/usr/bin/env bash
# Tools for the window's documentation, run by hand on a virtual X display:
#
#   gui_measure.sh screenshot <dir> <out.png>
#       Starts <dir>/test_qvx (its children lie beside it), clicks Run, waits for the
#       run's end and saves a picture of the window.
#   gui_measure.sh startup <dir> [starts]
#       Starts <dir>/test_qvx repeatedly and prints the time from the start of the
#       process to its window being shown, each start and the median, in ms.
set -euo pipefail

if [ "${1:-}" = "--on-display" ]; then
  shift
  Mode=$1
  Dir=$2
  Arg=$3
  unset QT_QPA_PLATFORM
  AppPid=""
  finish() {
    if [ -n "$AppPid" ] && kill -0 "$AppPid" 2>/dev/null; then kill "$AppPid" || true; fi
  }
  trap finish EXIT
  case "$Mode" in
    screenshot)
      "$Dir/test_qvx" &
      AppPid=$!
      Wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^test_qvx$' | head -n 1)
      xdotool mousemove --sync --window "$Wid" 45 460 click 1
      # The copy click waits behind the run; the clipboard tells when the run is over.
      xdotool mousemove --sync --window "$Wid" 445 460 click 1
      for _ in $(seq 1 3000); do
        case "$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)" in
          *"| Total time: "*) break ;;
        esac
        sleep 0.2
      done
      # Pointer away from the buttons, so none shows hovered.
      xdotool mousemove --sync 1200 1000
      sleep 0.5
      xwd -silent -id "$Wid" | convert xwd:- "$Arg"
      ;;
    startup)
      Times=()
      for _ in $(seq 1 "$Arg"); do
        Start=$(date +%s%N)
        "$Dir/test_qvx" &
        AppPid=$!
        until xdotool search --onlyvisible --name '^test_qvx$' >/dev/null 2>&1; do
          if ! kill -0 "$AppPid" 2>/dev/null; then
            Status=0
            wait "$AppPid" || Status=$?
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
        kill "$AppPid"
        wait "$AppPid" 2>/dev/null || true
        AppPid=""
        sleep 0.3
      done
      echo "starts (ms): ${Times[*]}"
      Sorted=($(printf '%s\n' "${Times[@]}" | sort -n))
      echo "median (ms): ${Sorted[$((${#Sorted[@]} / 2))]}"
      ;;
  esac
  exit 0
fi

Mode=${1:?usage: gui_measure.sh screenshot <dir> <out.png> | startup <dir> [starts]}
Dir=$(cd "${2:?directory of test_qvx}" && pwd)
case "$Mode" in
  screenshot) Arg=$(realpath -m "${3:?output picture}") ;;
  startup) Arg=${3:-15} ;;
  *) echo "unknown mode $Mode" >&2; exit 2 ;;
esac
xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" --on-display "$Mode" "$Dir" "$Arg"
