#!/usr/bin/env bash
# The folders' include rules: a unit includes headers of its own folder and of the
# folders below it only, so the layers cannot grow a cycle.
#
# Usage: layout_test.sh <source-dir>
set -euo pipefail
Source=${1:?usage: layout_test.sh <source-dir>}

# What each folder may include besides itself.
declare -A Allowed=(
  [report]=""
  [bitmap]=""
  [protocol]="bitmap"
  [children]="protocol bitmap"
  [run]="protocol report bitmap"
  [stats]="run protocol report bitmap"
  [results]="stats run protocol report bitmap"
  [reporters]="results stats run protocol report bitmap"
  [session]="reporters results stats run protocol report bitmap"
  [app]="session reporters results stats run protocol report bitmap"
  [cli]="session reporters results stats run protocol report bitmap"
  [benchmarks]="reporters results stats run protocol report bitmap"
)

# Which folder owns each of the project's headers.
declare -A Owner=()
for Folder in "${!Allowed[@]}"; do
  for Header in "$Source/$Folder"/*.h; do
    [ -e "$Header" ] || continue
    Name=$(basename "$Header")
    if [ -n "${Owner[$Name]:-}" ]; then
      echo "header $Name is in both $Folder and ${Owner[$Name]}" >&2
      exit 1
    fi
    Owner[$Name]=$Folder
  done
done

Failures=0
for Folder in "${!Allowed[@]}"; do
  for File in "$Source/$Folder"/*.h "$Source/$Folder"/*.cpp "$Source/$Folder"/*.c; do
    [ -e "$File" ] || continue
    while IFS= read -r Name; do
      From=${Owner[$Name]:-}
      [ -n "$From" ] || continue  # a system header
      if [ "$From" != "$Folder" ] && [[ " ${Allowed[$Folder]} " != *" $From "* ]]; then
        echo "$Folder/$(basename "$File") includes $From/$Name" >&2
        Failures=$((Failures + 1))
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$File")
  done
done
# Views only draw: of the statistics folder, reporters/ reads the summary and its
# comparisons, never a statistic's own header.
SummaryHeaders=" run_summary.h comparison.h "
for File in "$Source"/reporters/*.h "$Source"/reporters/*.cpp; do
  [ -e "$File" ] || continue
  while IFS= read -r Name; do
    [ "${Owner[$Name]:-}" = stats ] || continue
    if [[ "$SummaryHeaders" != *" $Name "* ]]; then
      echo "reporters/$(basename "$File") includes stats/$Name: a view takes its figures from the summary (run_summary.h, comparison.h), it computes none" >&2
      Failures=$((Failures + 1))
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$File")
done
# Every source folder is in the table above.
for Dir in "$Source"/*/; do
  Folder=$(basename "$Dir")
  case $Folder in tests | scripts | docs | build) continue ;; esac
  if ! compgen -G "$Dir*.cpp" > /dev/null && ! compgen -G "$Dir*.h" > /dev/null; then continue; fi
  [ -n "${Allowed[$Folder]+set}" ] || { echo "folder $Folder has no include rule" >&2; Failures=$((Failures + 1)); }
done
[ "$Failures" -eq 0 ] && echo "every include keeps to its folder's rule"
exit $((Failures > 0))
