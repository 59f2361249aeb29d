#!/usr/bin/env bash
# The billing screen's menu reads through the browser host on a 5,000-item
# menu: get_menu_items (every available item) and search_menu_items (a
# type-ahead query), measured with wrk on loopback; p50 and p99 latencies.
#   bench/bench-menu-host.sh [BUILD_DIR]      (make bench-menu-host)
# BENCH_SECONDS (default 10) sets the length of each run.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/$build/src/tavolyn"
seconds=${BENCH_SECONDS:-10}
[ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
for tool in wrk curl sqlite3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: make deps" >&2; exit 1; }
done

port=${BENCH_PORT:-7491}
source "$root/bench/start-host.sh"

# The menu of 5,000 items (bench/menu_seed.sql).
{ echo ".timeout 5000"; cat "$root/bench/menu_seed.sql"; } | sqlite3 "$data/pos.db"
total=$(sqlite3 "$data/pos.db" "SELECT COUNT(*) FROM menu_items")
available=$(sqlite3 "$data/pos.db" "SELECT COUNT(*) FROM menu_items WHERE is_available = 1")
[ "$total" -eq 5000 ] || { echo "the menu holds $total items, not 5000" >&2; exit 1; }

login=$(invoke login '{"input":{"username":"owner","password":"Bench1234"}}')
token=$(printf '%s' "$login" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
[ -n "$token" ] || { echo "sign-in failed: $login" >&2; exit 1; }

menu_body="{\"token\":\"$token\"}"
search_body="{\"token\":\"$token\",\"query\":\"tikka\"}"

# Each call must succeed, with the whole menu and a capped search, before it is timed.
reply=$(invoke get_menu_items "$menu_body")
got=$(printf '%s' "$reply" | grep -o '"categoryId":' | wc -l)
[ "$got" -eq "$available" ] || { echo "get_menu_items gave $got items of $available: ${reply:0:200}" >&2; exit 1; }
reply=$(invoke search_menu_items "$search_body")
got=$(printf '%s' "$reply" | grep -o '"categoryId":' | wc -l)
[ "$got" -eq 50 ] || { echo "search_menu_items gave $got items: ${reply:0:200}" >&2; exit 1; }
echo "menu of $total items ($available available); get_menu_items answers $(invoke get_menu_items "$menu_body" | wc -c) bytes"

for command in get_menu_items search_menu_items; do
  body=$menu_body
  [ "$command" = search_menu_items ] && body=$search_body
  script="$data/$command.lua"
  cat >"$script" <<LUA
wrk.method = "POST"
wrk.body = '$body'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer ${TAVOLYN_HOST_KEY}"
LUA
  for connections in 1 8; do
    sleep 1  # let the host finish the calls that the previous run left queued
    threads=$((connections < 2 ? 1 : 2))
    echo "== $command, $connections connection(s), $threads thread(s), ${seconds} s"
    wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency -s "$script" \
      "http://127.0.0.1:$port/__host/invoke/$command" | grep -E 'Requests/sec|^ +50%|^ +99%|Non-2xx'
  done
done
