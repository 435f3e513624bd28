# What the measuring scripts share, sourced by them: checking a build's programs,
# the scratch and results folders, and one run of the console runner into them.

# measure_setup BUILD OUTDIR HINT PROGRAM...: ends the script (status 1) naming the
# first PROGRAM (a path under BUILD) that is not there, with HINT ("build the tests
# first (scripts/test.sh)"); sets WORK, a scratch folder removed on exit, and OUT,
# OUTDIR or else WORK/results.
measure_setup() {
  local build=$1 out=$2 hint=$3 f
  shift 3
  for f in "$@"; do
    [ -x "$build/$f" ] || { echo "no $build/$f: $hint" >&2; exit 1; }
  done
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
  OUT=${out:-$WORK/results}
  mkdir -p "$OUT"
}

# measure_memory_setup [BUILD]: for the scripts that read the console runner's peak
# memory from GNU time. BUILD, or else build/release, else build/test; ends the script
# (status 2) when its test_qvx_cli or GNU time is missing. Sets CLI, and WORK, a scratch
# folder removed on exit.
measure_memory_setup() {
  local build=${1:-}
  if [[ -z $build ]]; then
    build=build/release
    [[ -x $build/bin/test_qvx_cli ]] || build=build/test
  fi
  CLI=$build/bin/test_qvx_cli
  [[ -x $CLI ]] || { echo "no $CLI: build the programs first" >&2; exit 2; }
  [[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 2; }
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
}

# invoke NAME DIR ARGS...: DIR's test_qvx_cli with ARGS, its JSON, standard error, exit
# status and wall time into OUT/NAME.*; any exit status is a result (4 and 5 are
# verdicts), so none ends the script.
invoke() {
  local name=$1 dir=$2
  shift 2
  echo "$name: test_qvx_cli $*" >&2
  local start status=0
  start=$(date +%s.%N)
  "$dir/test_qvx_cli" "$@" --format json --output "$OUT/$name.json" 2>"$OUT/$name.err" || status=$?
  echo "$status" > "$OUT/$name.status"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }' > "$OUT/$name.wall"
}
