#!/usr/bin/env bash
# Runs the whole `make test` as CI does, RUNS times in a row, each from a clean
# clone of this checkout's HEAD and beside one busy loop per core (started
# before the run, ended after it), so that a race one run in ten shows. The
# 1-minute load and the memory still available are sampled every 5 s of each
# run. At the end a table gives each run's result, total and stage times, its
# load (min, median, max) and the least memory it left available, then every
# test that failed in any run, with its run and that run's load.
#   scripts/soak.sh
# Settings, from the environment (the Makefile passes its variables):
#   RUNS          how many runs (3)
#   SOAK_DIR      where the clones and the logs go (a new folder in $TMPDIR)
#   SOAK_COMMAND  what each run runs in its clone ("make test")
#   SOAK_BUSY     busy loops beside each run (one per core)
# Each run's log stays in SOAK_DIR as run-N.log; a clone is removed once its
# run has passed, and kept (with its screenshots and build trees) when it failed.
set -uo pipefail

runs=${RUNS:-3}
command=${SOAK_COMMAND:-make test}
busy=${SOAK_BUSY:-$(nproc)}
source_dir=$(git rev-parse --show-toplevel) || exit 2
head=$(git -C "$source_dir" rev-parse HEAD) || exit 2
dir=${SOAK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tavolyn-soak.XXXXXX")}
mkdir -p "$dir" || exit 2
dir=$(cd "$dir" && pwd)

# The tests look for the shared folder (the JSON test suite) beside the source
# tree or in one of its parents, so a clone elsewhere gets one beside it.
shared=${TAVOLYN_SHARED_DIR:-}
if [ -z "$shared" ]; then
  for p in "$source_dir" $(p=$source_dir; while [ "$p" != / ]; do p=$(dirname "$p"); echo "$p"; done); do
    if [ -d "$p/shared" ] && [ "$p/shared" != "$dir/shared" ]; then shared=$p/shared; break; fi
  done
fi
if [ -n "$shared" ] && [ ! -e "$dir/shared" ]; then ln -s "$(cd "$shared" && pwd)" "$dir/shared"; fi

if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
  echo "Note: the checkout has changes not committed; the soak runs the committed HEAD ${head:0:10}."
fi
echo "Soak: $runs runs of '$command' at ${head:0:10}, each beside $busy busy loops; logs in $dir"

loops=()
sampler=
stop_load() {
  for pid in "${loops[@]+"${loops[@]}"}"; do kill "$pid" 2>/dev/null; done
  for pid in "${loops[@]+"${loops[@]}"}"; do wait "$pid" 2>/dev/null; done
  loops=()
  if [ -n "$sampler" ]; then
    kill "$sampler" 2>/dev/null
    wait "$sampler" 2>/dev/null
    sampler=
  fi
}
trap 'stop_load; exit 130' INT TERM
trap stop_load EXIT

# The lines of a run's log that name a failed test, each as "<stage>: <test>".
# The stage is the one whose output holds the line (timed-stages.sh's
# "== <stage>" lines). ctest names its entries after "The following tests
# FAILED:", GoogleTest each test as "[  FAILED  ] Suite.Test (N ms)", node's
# test runner (TAP, as it writes when not on a terminal) a failed test as
# "not ok N - <name>" under the "# Subtest:" lines of its suites, with its
# file in "location:" (a suite that fails only through its tests has the
# failureType "subtestsFailed" and is not named again), and vitest a failed
# test as "FAIL  <file> > <suite> > <test>".
failed_tests() {
  sed 's/\x1b\[[0-9;]*[A-Za-z]//g' "$1" | awk -v clone="$2/" '
    function out(s) { if (!(s in seen)) { seen[s] = 1; print stage ": " s } }
    function node_failure(   path, d) {
      path = ""
      for (d = 0; d <= depth; d += 4) if (d in tap) path = path (path == "" ? "" : " > ") tap[d]
      out("node " (where == "" ? "" : where " ") path)
      pending = 0
    }
    /^== / {
      s = substr($0, 4); sub(/:.*$/, "", s); sub(/ \(alongside the others of its group\)$/, "", s)
      if (s !~ /^Time per stage/) stage = s
      ctest = 0; pending = 0; next
    }
    /The following tests FAILED:/ { ctest = 1; next }
    ctest && /^[ \t]+[0-9]+ - / { t = $0; sub(/^[ \t]+[0-9]+ - /, "", t); out("ctest " t); next }
    { ctest = 0 }
    /^\[  FAILED  \] [^ ,]+(, where .*)? \([0-9]+ ms\)$/ { t = $4; sub(/,$/, "", t); out("gtest " t); next }
    /^ *# Subtest: / {
      d = index($0, "#") - 1; tap[d] = substr($0, d + 12)
      for (k in tap) if (k + 0 > d) delete tap[k]
      next
    }
    /^ *not ok [0-9]+ - / { if (pending) node_failure(); depth = match($0, /[^ ]/) - 1; pending = 1; where = ""; next }
    pending && /^ *location: / {
      where = $0; sub(/^ *location: \047/, "", where); sub(/\047$/, "", where)
      if (index(where, clone) == 1) where = substr(where, length(clone) + 1)
      next
    }
    pending && /^ *failureType: / { if ($0 ~ /subtestsFailed/) pending = 0; else node_failure(); next }
    pending && /^ *\.\.\.$/ { node_failure(); next }
    /^ *FAIL  / { t = $0; sub(/^ *FAIL  /, "", t); out("vitest " t); next }
    END { if (pending) node_failure() }
  '
}

# The stage lines of the table timed-stages.sh ends with, as "name seconds[ failed]".
stage_times() {
  awk '/^== Time per stage/ { on = 1; next }
       on && /^  disk free/ { exit }
       on && /^  / { line = $0; failed = sub(/  \(failed\)$/, "", line); n = split(line, w, " ");
                     if (w[n] == "run") { name = line; sub(/ +not run$/, "", name); sub(/^ +/, "", name); print name "\t-\tnot run"; next }
                     name = line; sub(/ +[0-9.]+ s +[0-9.]+ min$/, "", name); sub(/^ +/, "", name);
                     print name "\t" w[n - 3] (failed ? "\tfailed" : "") }
       on && !/^  / { exit }' "$1"
}

# min, median and max of the samples in a file, one a line.
load_figures() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f/%.1f/%.1f", v[1], m, v[NR] }'
}

results=()
rc=0
for run in $(seq 1 "$runs"); do
  clone=$dir/run-$run
  log=$dir/run-$run.log
  samples=$dir/run-$run.load
  memory=$dir/run-$run.memory
  rm -rf "$clone"
  : > "$samples"
  : > "$memory"
  {
    git clone --quiet --no-checkout "$source_dir" "$clone" &&
      git -C "$clone" fetch --quiet "$source_dir" HEAD &&
      git -C "$clone" checkout --quiet --detach "$head"
  } > "$log" 2>&1 || { echo "run $run: could not clone $source_dir (see $log)"; rc=1; results+=("$run	clone failed	-	-	-"); continue; }

  for _ in $(seq 1 "$busy"); do
    sh -c 'while :; do :; done' &
    loops+=($!)
  done
  ( while :; do
      cut -d ' ' -f 1 /proc/loadavg >> "$samples"
      awk '/^MemAvailable:/ { print $2 }' /proc/meminfo >> "$memory"
      sleep 5
    done ) &
  sampler=$!

  echo "run $run of $runs: started $(date '+%H:%M:%S'), load $(cut -d ' ' -f 1 /proc/loadavg)"
  begin=$SECONDS
  # ccache keys on paths relative to CCACHE_BASEDIR: the clone's Makefile sets
  # it to the clone, unless this checkout's make already exported its own.
  (cd "$clone" && unset CCACHE_BASEDIR && bash -c "$command") >> "$log" 2>&1
  status=$?
  took=$((SECONDS - begin))
  stop_load

  load=$(load_figures "$samples")
  least=$(sort -n "$memory" | awk 'NR == 1 { printf "%.1f GB", $1 / 1048576 }')
  if [ "$status" -eq 0 ]; then result=passed; else result="failed ($status)"; rc=1; fi
  echo "run $run of $runs: $result after $((took / 60)) min $((took % 60)) s, load $load (min/median/max)," \
    "least memory available ${least:--}; log $log"
  results+=("$run	$result	$took	$load	${least:--}")
  if [ "$status" -eq 0 ]; then rm -rf "$clone"; fi
done

echo
echo "== Soak of ${head:0:10}: $runs runs of '$command', each beside $busy busy loops"
printf '  %-4s %-12s %9s  %-18s %-9s %s\n' run result total "load min/med/max" "least mem" "stages (s)"
failures=()
for row in "${results[@]}"; do
  IFS=$'\t' read -r run result took load least <<< "$row"
  log=$dir/run-$run.log
  stages=$(stage_times "$log" | awk -F '\t' '{ printf "%s%s %s%s", (NR > 1 ? ", " : ""), $1, $2, ($3 == "" ? "" : " (" $3 ")") }')
  total=$([ "$took" = - ] && echo - || echo "$((took / 60))m$(printf '%02d' $((took % 60)))s")
  printf '  %-4s %-12s %9s  %-18s %-9s %s\n' "$run" "$result" "$total" "$load" "$least" "${stages:--}"
  while IFS= read -r t; do [ -n "$t" ] && failures+=("run $run (load $load): $t"); done < <(failed_tests "$log" "$dir/run-$run")
done
echo
if [ "${#failures[@]}" -gt 0 ]; then
  echo "== Tests that failed"
  printf '  %s\n' "${failures[@]}"
elif [ "$rc" -ne 0 ]; then
  echo "== No test is named as failed: see the failed runs' logs (a build or a stage failed)"
else
  echo "== Every run passed"
fi
exit "$rc"
