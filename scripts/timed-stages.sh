#!/usr/bin/env bash
# Runs the stages of a long job one after another and ends with how long each
# took, so that a slow stage shows as the job grows. A failing stage ends the
# job there, as make would, and the table still shows what ran.
#   scripts/timed-stages.sh NAME COMMAND [NAME COMMAND ...]
set -uo pipefail

names=()
took=()
failed=""
rc=0
started=$(date +%s.%N)
while [ $# -ge 2 ]; do
  name=$1
  command=$2
  shift 2
  echo "== $name: $command"
  begin=$(date +%s.%N)
  bash -c "$command"
  rc=$?
  names+=("$name")
  took+=("$(awk -v a="$begin" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')")
  if [ "$rc" -ne 0 ]; then
    failed=$name
    break
  fi
done
left=()
while [ $# -ge 2 ]; do
  left+=("$1")
  shift 2
done

echo
echo "== Time per stage"
for i in "${!names[@]}"; do
  mark=""
  [ "${names[$i]}" = "$failed" ] && mark="  (failed)"
  awk -v n="${names[$i]}" -v s="${took[$i]}" -v m="$mark" 'BEGIN { printf "  %-24s %8.1f s  %5.1f min%s\n", n, s, s / 60, m }'
done
for name in "${left[@]}"; do printf '  %-24s %8s\n' "$name" "not run"; done
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "  %-24s %8.1f s  %5.1f min\n", "total", b - a, (b - a) / 60 }'
exit "$rc"
