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
items=5000
[ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
for tool in wrk curl sqlite3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: make deps" >&2; exit 1; }
done

data=$(mktemp -d)
log="$data/host.log"
port=${BENCH_PORT:-7491}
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

invoke() {  # command, JSON body
  curl -s -X POST -H "Authorization: Bearer $TAVOLYN_HOST_KEY" -H 'Content-Type: application/json' \
    -d "$2" "http://127.0.0.1:$port/__host/invoke/$1"
}

# The menu: the sample items plus generated ones up to $items, spread over the
# sample categories, with short names, allergens and a few switched off.
sqlite3 "$data/pos.db" <<SQL
.timeout 5000
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $items - (SELECT COUNT(*) FROM menu_items))
INSERT INTO menu_items (id, category_id, name, short_name, description, price, tax_rate, is_veg, station,
                        display_order, contains_dairy, hsn_code, created_at, updated_at)
SELECT 'bench-' || i, 'cat-' || (1 + i % 6),
       printf('%s %04d', CASE i % 8 WHEN 0 THEN 'Paneer Tikka' WHEN 1 THEN 'Dal Makhani' WHEN 2 THEN 'Butter Naan'
         WHEN 3 THEN 'Chicken Biryani' WHEN 4 THEN 'Mango Lassi' WHEN 5 THEN 'Seekh Kebab' WHEN 6 THEN 'Veg Curry'
         ELSE 'Tandoori Roti' END, i),
       printf('IT%04d', i), 'A generated dish for timing the menu', 50 + i % 400, 5.0, i % 3 != 0,
       CASE i % 5 WHEN 0 THEN 'bar' WHEN 1 THEN 'tandoor' ELSE 'kitchen' END, i % 40, i % 2, '9963',
       '2025-01-01 10:00:00', '2025-01-01 10:00:00'
FROM n;
UPDATE menu_items SET is_available = 0 WHERE id IN ('bench-7', 'bench-77', 'bench-777');
SQL
total=$(sqlite3 "$data/pos.db" "SELECT COUNT(*) FROM menu_items")
available=$(sqlite3 "$data/pos.db" "SELECT COUNT(*) FROM menu_items WHERE is_available = 1")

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
    threads=$((connections < 2 ? 1 : 2))
    echo "== $command, $connections connection(s), $threads thread(s), ${seconds} s"
    wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency -s "$script" \
      "http://127.0.0.1:$port/__host/invoke/$command" | grep -E 'Requests/sec|50%|99%|Non-2xx'
  done
done
