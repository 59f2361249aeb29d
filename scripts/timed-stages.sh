#!/usr/bin/env bash
# Runs the stages of a long job and ends with how long each took, so that a
# slow stage shows as the job grows. A stage whose name ends in " +" runs
# alongside the stage after it (a chain of them runs together): the tests of
# one build mostly wait on sockets, timers and bcrypt while the next build
# compiles, so overlapping them shortens the job without starving either.
# Stages that run together write to their own log, printed whole when the
# group is done, so their outputs do not interleave. A failing stage ends the
# job after its group, as make would, and the table still shows what ran.
#   scripts/timed-stages.sh NAME COMMAND [NAME COMMAND ...]
set -uo pipefail

names=()
took=()
failures=()
rc=0
started=$(date +%s.%N)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

while [ $# -ge 2 ] && [ "$rc" -eq 0 ]; do
  group_names=()
  group_commands=()
  while [ $# -ge 2 ]; do
    group_names+=("${1% +}")
    group_commands+=("$2")
    joined=0
    [[ "$1" == *" +" ]] && joined=1
    shift 2
    [ "$joined" -eq 1 ] || break
  done

  if [ "${#group_names[@]}" -eq 1 ]; then
    echo "== ${group_names[0]}: ${group_commands[0]}"
    begin=$(date +%s.%N)
    bash -c "${group_commands[0]}"
    status=$?
    names+=("${group_names[0]}")
    took+=("$(elapsed "$begin")")
    if [ "$status" -ne 0 ]; then rc=$status; failures+=("${group_names[0]}"); fi
    continue
  fi

  pids=()
  for i in "${!group_names[@]}"; do
    echo "== ${group_names[$i]} (alongside the others of its group): ${group_commands[$i]}"
    (
      begin=$(date +%s.%N)
      bash -c "${group_commands[$i]}" > "$logs/$i.log" 2>&1
      status=$?
      echo "$status $(elapsed "$begin")" > "$logs/$i.done"
    ) &
    pids+=($!)
  done
  wait "${pids[@]}"
  for i in "${!group_names[@]}"; do
    echo "== ${group_names[$i]}: output"
    cat "$logs/$i.log"
    read -r status seconds < "$logs/$i.done"
    names+=("${group_names[$i]}")
    took+=("$seconds")
    if [ "$status" -ne 0 ]; then
      [ "$rc" -eq 0 ] && rc=$status
      failures+=("${group_names[$i]}")
    fi
  done
done
left=()
while [ $# -ge 2 ]; do
  left+=("${1% +}")
  shift 2
done

echo
echo "== Time per stage (stages of one group overlap)"
for i in "${!names[@]}"; do
  mark=""
  for f in "${failures[@]+"${failures[@]}"}"; do [ "${names[$i]}" = "$f" ] && mark="  (failed)"; done
  awk -v n="${names[$i]}" -v s="${took[$i]}" -v m="$mark" 'BEGIN { printf "  %-24s %8.1f s  %5.1f min%s\n", n, s, s / 60, m }'
done
for name in "${left[@]+"${left[@]}"}"; do printf '  %-24s %8s\n' "$name" "not run"; done
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "  %-24s %8.1f s  %5.1f min\n", "total", b - a, (b - a) / 60 }'
# A full disk fails a stage far from its cause (a test "cannot open" its
# database, a compiler "cannot write"): a failed job says how much was left.
if [ "$rc" -ne 0 ]; then
  tmp=${TMPDIR:-/tmp}
  echo "  disk free at the end: $(df -h --output=avail . | tail -1 | tr -d ' ') here, $(df -h --output=avail "$tmp" | tail -1 | tr -d ' ') in $tmp"
fi
exit "$rc"
