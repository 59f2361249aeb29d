#!/usr/bin/env bash
# Round trips of a trivial command through the browser host, measured with wrk
# on loopback: requests per second and latency percentiles.
#   bench/bench-host.sh [BUILD_DIR]      (make bench-host)
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/$build/src/tavolyn"
[ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: make deps" >&2; exit 1; }

port=${BENCH_PORT:-7490}
source "$root/bench/start-host.sh"

script="$data/invoke.lua"
cat >"$script" <<LUA
wrk.method = "POST"
wrk.body = "{}"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer ${TAVOLYN_HOST_KEY}"
LUA

command=${BENCH_COMMAND:-get_permissions}
echo "POST /__host/invoke/$command, answer: $(invoke "$command" '{}')"
for connections in 1 16 64; do
  threads=$((connections < 2 ? 1 : 2))
  echo "== $connections connection(s), $threads thread(s), 10 s"
  wrk -t "$threads" -c "$connections" -d 10s --latency -s "$script" "http://127.0.0.1:$port/__host/invoke/$command" |
    grep -E 'Requests/sec|50%|99%|Latency  '
done
