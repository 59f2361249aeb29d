#!/usr/bin/env bash
# Round trips of real commands through the browser host (tavolyn --serve) on a
# new database, measured with wrk on loopback: requests per second and latency
# percentiles.
#   check_setup_status   no session; one settings read
#   get_settings         with the sample owner's session: the session check
#                        and the 159-column settings row
#   check_setup_status while four clients sign in without pause: its p99 beside
#                        its p99 alone (a sign-in spends bcrypt time)
# Every call is made once and its answer checked before it is timed.
#   bench/bench-host.sh [BUILD_DIR]      (make bench-host)
#   BENCH_SECONDS=10 (length of each run), BENCH_PORT=7490
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/$build/src/tavolyn"
[ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing: make deps" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing: make deps" >&2; exit 1; }

seconds=${BENCH_SECONDS:-10}
port=${BENCH_PORT:-7490}
source "$root/bench/start-host.sh"

# A wrk script that posts BODY.
lua_script() {
  local file="$data/$1.lua" body=${2//\\/\\\\}
  body=${body//\"/\\\"}
  cat >"$file" <<LUA
wrk.method = "POST"
wrk.body = "$body"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer ${TAVOLYN_HOST_KEY}"
-- Any answer but 200 is an error of the run, counted in "Non-2xx".
LUA
  printf '%s' "$file"
}

# The sign-ins' script also keeps the first refusal's text, to be shown.
# (Only there: reading every answer in Lua would slow the fast runs.)
keep_first_refusal() {
  cat >>"$1" <<'LUA'
threads = {}
setup = function(thread) table.insert(threads, thread) end
refused = nil
response = function(status, headers, body)
  if status ~= 200 and refused == nil then refused = status .. " " .. body end
end
done = function(summary, latency, requests)
  for _, thread in ipairs(threads) do
    local text = thread:get("refused")
    if text ~= nil then
      io.write("first refusal: " .. text .. "\n")
      return
    end
  end
end
LUA
}

# The host process's CPU time so far, in clock ticks (user + system).
host_ticks() { awk '{ print $14 + $15 }' "/proc/$host_pid/stat"; }
ticks_per_second=$(getconf CLK_TCK)

# run NAME COMMAND CONNECTIONS: one wrk run, its figures on one line; "cpu"
# is the host's CPU time per answered call, which a busy machine does not
# inflate the way it does latency.
run() {
  local threads=$(($3 < 2 ? 1 : 2))
  local out before after
  before=$(host_ticks)
  out=$(wrk -t "$threads" -c "$3" -d "${seconds}s" --latency -s "$data/$1.lua" "$base/$2")
  after=$(host_ticks)
  if grep -q 'Non-2xx' <<<"$out"; then
    echo "$2: some answers were not 200" >&2
    echo "$out" >&2
    exit 1
  fi
  awk -v name="$2" -v c="$3" -v ticks=$((after - before)) -v hz="$ticks_per_second" '
    / requests in / { calls = $1 }
    /Requests\/sec/ { rps = $2 }
    /^ +50%/ { p50 = $2 } /^ +99%/ { p99 = $2 }
    END { printf "%-20s %3d conn  %10s req/s  p50 %9s  p99 %9s  cpu %6.1fus/call\n", name, c, rps, p50, p99,
                 (calls > 0 ? ticks / hz * 1e6 / calls : 0) }' <<<"$out"
}

setup_status=$(invoke check_setup_status '{}')
[ "$setup_status" = '{"setupCompleted":false}' ] || { echo "unexpected check_setup_status: $setup_status" >&2; exit 1; }
login_body="{\"input\":{\"username\":\"owner\",\"password\":\"$owner_password\"}}"
token=$(invoke login "$login_body" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
[ -n "$token" ] || { echo "login gave no token" >&2; exit 1; }
settings=$(invoke get_settings "{\"token\":\"$token\"}")
grep -q '"restaurantName":"My Restaurant"' <<<"$settings" || { echo "unexpected get_settings: $settings" >&2; exit 1; }

lua_script status '{}' >/dev/null
lua_script settings "{\"token\":\"$token\"}" >/dev/null
keep_first_refusal "$(lua_script login "$login_body")"

echo "== ${seconds} s per run, $(nproc) cores"
for connections in 1 16 64; do run status check_setup_status "$connections"; done
for connections in 1 16 64; do run settings get_settings "$connections"; done

echo "== check_setup_status alone, then while 4 clients sign in without pause"
run status check_setup_status 1
# The terminal takes 20 sign-in attempts a minute; another connection empties
# the attempts table twice a second so that every sign-in is a real one.
( while :; do sqlite3 "$data/pos.db" "PRAGMA busy_timeout=5000; DELETE FROM user_login_attempts" >/dev/null
    sleep 0.5; done ) &
clearer=$!
wrk -t 2 -c 4 -d "$((seconds + 2))s" -s "$data/login.lua" "$base/login" >"$data/login.out" &
signins=$!
sleep 1
run status check_setup_status 1
wait "$signins"
kill "$clearer"
wait "$clearer" 2>/dev/null || true
grep -q 'Non-2xx' "$data/login.out" && { echo "some sign-ins failed" >&2; cat "$data/login.out" >&2; exit 1; }
awk '/Requests\/sec/ { printf "%-20s %3d conn  %10s req/s (alongside)\n", "login", 4, $2 }' "$data/login.out"
