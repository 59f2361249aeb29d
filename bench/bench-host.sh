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

data=$(mktemp -d)
log="$data/host.log"
port=${BENCH_PORT:-7490}
export TAVOLYN_HOST_KEY=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
# Demonstration credentials of a throwaway database.
export TAVOLYN_DEMO_OWNER_PASSWORD=Bench1234 TAVOLYN_DEMO_STAFF_PASSWORD=Bench1234
export TAVOLYN_DEMO_PINS=1357,2468,3579,4680,5791,6802
TAVOLYN_LOG=warn "$exe" --data-dir "$data" --serve --port "$port" >"$log" 2>&1 &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data"; }
trap cleanup EXIT

for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

script="$data/invoke.lua"
cat >"$script" <<LUA
wrk.method = "POST"
wrk.body = "{}"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer ${TAVOLYN_HOST_KEY}"
LUA

command=${BENCH_COMMAND:-get_permissions}
echo "POST /__host/invoke/$command, answer: $(curl -s -X POST -H "Authorization: Bearer $TAVOLYN_HOST_KEY" \
  -H 'Content-Type: application/json' -d '{}' "http://127.0.0.1:$port/__host/invoke/$command")"
for connections in 1 16 64; do
  threads=$((connections < 2 ? 1 : 2))
  echo "== $connections connection(s), $threads thread(s), 10 s"
  wrk -t "$threads" -c "$connections" -d 10s --latency -s "$script" "http://127.0.0.1:$port/__host/invoke/$command" |
    grep -E 'Requests/sec|50%|99%|Latency  '
done
