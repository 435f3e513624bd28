#!/usr/bin/env bash
# The comparison window measured on a virtual X display, by hand (figures for the
# documentation and the issues, not a test):
#
#   scripts/compare_measure.sh shots <build> <running.png> <done.png>
#       Opens the comparison window of <build>/bin/test_qvx (the real children beside
#       it), starts "Is FastMM faster here?" with its defaults, saves a picture of the
#       window after about 70 s (a round or two judged) and another once the comparison has ended.
#   scripts/compare_measure.sh stall <build>
#       The same comparison with QVX_MEASURE_STALL=1 (app/stall_probe.h): prints the
#       longest time the program's GUI thread handled no event, in ms.
#   scripts/compare_measure.sh stop <build> [tries]
#       test_qvx with fixture children that ignore SIGTERM and sleep (copied with
#       <build>/fixtures/fake_child into a scratch folder): starts a comparison, presses
#       Esc (Stop) while a child runs and prints the time from the key to the last child
#       gone, each try and the median, in ms.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"

# The comparison window, opened from the main window WID with Alt+C; prints its id.
OpenCompare() {
  local Wid=$1 Cwid=""
  xdotool windowfocus --sync "$Wid"
  xdotool key --clearmodifiers alt+c
  Cwid=$(timeout 30 xdotool search --sync --onlyvisible --name '^test_qvx: compare$' | head -n 1 || true)
  [ -n "$Cwid" ] || { echo "no comparison window within 30 s" >&2; exit 1; }
  xdotool windowfocus --sync "$Cwid"
  printf '%s\n' "$Cwid"
}

# Presses Copy (Ctrl+Shift+C, enabled once a comparison has ended) until the clipboard
# holds the comparison's table, waiting at most SECONDS.
WaitForTable() {
  local Cwid=$1 Seconds=$2 Deadline
  Deadline=$((SECONDS + Seconds))
  while [ "$SECONDS" -lt "$Deadline" ]; do
    xdotool windowfocus --sync "$Cwid" key --clearmodifiers ctrl+shift+c
    case "$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)" in *"| Test name"*) return 0 ;; esac
    sleep 2
  done
  echo "the comparison gave no table within $Seconds s" >&2
  return 1
}

Shot() { xwd -silent -id "$1" | convert xwd:- "$2"; }

if [ "${1:-}" = "--on-display" ]; then
  shift
  Mode=$1 Build=$2
  shift 2
  case "$Mode" in
    shots)
      QvxStartApp "$Build/bin/test_qvx"
      Wid=$(QvxFindWindow)
      Cwid=$(OpenCompare "$Wid")
      xdotool windowsize --sync "$Cwid" 980 860
      xdotool key --clearmodifiers ctrl+Return
      sleep 70
      xdotool mousemove --sync 1270 1010
      Shot "$Cwid" "$1"
      WaitForTable "$Cwid" 600
      sleep 0.5
      Shot "$Cwid" "$2"
      ;;
    stall)
      Log=$(mktemp "${TMPDIR:-/tmp}/qvx-stall-XXXXXX")
      QVX_MEASURE_STALL=1 QvxStartApp "$Build/bin/test_qvx" 2>"$Log"
      Wid=$(QvxFindWindow)
      Cwid=$(OpenCompare "$Wid")
      Started=$SECONDS
      xdotool key --clearmodifiers ctrl+Return
      WaitForTable "$Cwid" 600
      Seconds=$((SECONDS - Started))
      kill -TERM "$QvxAppPid"
      wait "$QvxAppPid" || true
      QvxAppPid=""
      Stall=$(sed -n 's/^longest stall: \([0-9]*\) ms$/\1/p' "$Log")
      grep '^stall: ' "$Log" >&2 || true
      rm -f "$Log"
      [ -n "$Stall" ] || { echo "test_qvx logged no stall" >&2; exit 1; }
      echo "comparison: about $Seconds s; longest stall: $Stall ms"
      ;;
    stop)
      Tries=$1
      Scratch=$(mktemp -d "${TMPDIR:-/tmp}/qvx-stop-XXXXXX")
      cp "$Build/bin/test_qvx" "$Scratch/"
      for Child in bench_std.exe bench_fmm.exe; do
        cp "$Build/fixtures/fake_child" "$Scratch/$Child"
        printf 'MATCH --version\nOUT fake 1\\n\nMATCH *\nIGNORE 15\nSLEEP 30000\n' >"$Scratch/$Child.script"
      done
      Times=()
      for _ in $(seq 1 "$Tries"); do
        QvxStartApp "$Scratch/test_qvx"
        Wid=$(QvxFindWindow)
        Cwid=$(OpenCompare "$Wid")
        xdotool key --clearmodifiers ctrl+Return
        until pgrep -f "^$Scratch/bench_" >/dev/null; do sleep 0.05; done
        sleep 0.5
        xdotool windowfocus --sync "$Cwid"
        Start=$(date +%s%N)
        xdotool key --clearmodifiers Escape
        while pgrep -f "^$Scratch/bench_" >/dev/null; do sleep 0.005; done
        End=$(date +%s%N)
        Times+=($(((End - Start) / 1000000)))
        QvxKillApp
      done
      rm -rf "$Scratch"
      echo "stop to last child gone (ms): ${Times[*]}"
      Sorted=($(printf '%s\n' "${Times[@]}" | sort -n))
      echo "median (ms): ${Sorted[$((${#Sorted[@]} / 2))]}"
      ;;
  esac
  exit 0
fi

Mode=${1:?usage: compare_measure.sh shots <build> <running.png> <done.png> | stall <build> | stop <build> [tries]}
Build=$(cd "${2:?build directory}" && pwd)
case "$Mode" in
  shots)
    QvxRequireTools xvfb-run xauth xdotool xclip xwd convert
    QvxOnDisplay "$0" shots "$Build" "$(realpath -m "${3:?picture during}")" "$(realpath -m "${4:?picture after}")"
    ;;
  stall)
    QvxRequireTools xvfb-run xauth xdotool xclip
    QvxOnDisplay "$0" stall "$Build"
    ;;
  stop)
    QvxRequireTools xvfb-run xauth xdotool pgrep
    QvxOnDisplay "$0" stop "$Build" "${3:-5}"
    ;;
  *) echo "unknown mode $Mode" >&2; exit 2 ;;
esac
