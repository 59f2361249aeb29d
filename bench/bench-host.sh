#!/usr/bin/env bash
# Round trips of real commands through the browser host (tavolyn --serve) on a
# new database, measured with wrk on loopback: requests per second and latency
# percentiles, each beside the same run against a bare loopback HTTP server
# (bench/bare_http_server.cpp: plain sockets, a fixed answer), measured in the
# same run, so that what the host adds shows apart from what the trip costs.
#   check_setup_status   no session; one settings read
#   get_settings         with the sample owner's session: the session check
#                        and the 159-column settings row
#   check_setup_status and get_settings while four clients sign in without
#                        pause, beside check_setup_status alone: a sign-in
#                        spends bcrypt time, which a signed-in session's read
#                        does not wait for; a read without a session does (it
#                        cannot be told from the signing-in pages' own, and
#                        goes behind every write not finished)
# Every call is made once and its answer checked before it is timed.
# The summary gives the goals: a trivial call's p50 at most 100 us above the
# bare server's, at 64 connections at least 30 % of its throughput, and at
# one client at most 150 us of the host's CPU per call.
#   bench/bench-host.sh [BUILD_DIR]      (make bench-host)
#   BENCH_SECONDS=10 (length of each run), BENCH_PORT=7490 (the bare server: +1)
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/$build/src/tavolyn"
bare_exe="$root/$build/bench/bare_http_server"
[ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
[ -x "$bare_exe" ] || { echo "build first: $bare_exe is missing" >&2; exit 1; }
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

# The bare server, with as many threads as the host serves sockets with.
bare_port=$((port + 1))
bare_threads=$(( $(nproc) < 2 ? 2 : ($(nproc) > 8 ? 8 : $(nproc)) ))
"$bare_exe" "$bare_port" "$bare_threads" &
bare_pid=$!
trap 'kill "$bare_pid" 2>/dev/null || true; stop_host' EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null -X POST --data '{}' "http://127.0.0.1:$bare_port/" && break
  sleep 0.1
done
bare_base="http://127.0.0.1:$bare_port/__host/invoke"

# A process's CPU time so far, in clock ticks (user + system).
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)

# run NAME COMMAND CONNECTIONS [bare]: one wrk run against the host (or the
# bare server), its figures on one line; "cpu" is the server's CPU time per
# answered call, which a busy machine does not inflate the way it does
# latency. The figures are also kept in $last (calls/s p50_us p99_us cpu_us).
run() {
  local threads=$(($3 < 2 ? 1 : 2))
  local out before after pid=$host_pid url="$base/$2" name=$2
  if [ "${4:-}" = bare ]; then pid=$bare_pid url="$bare_base/$2" name="bare server"; fi
  before=$(ticks_of "$pid")
  out=$(wrk -t "$threads" -c "$3" -d "${seconds}s" --latency -s "$data/$1.lua" "$url")
  after=$(ticks_of "$pid")
  if grep -q 'Non-2xx' <<<"$out"; then
    echo "$2: some answers were not 200" >&2
    echo "$out" >&2
    exit 1
  fi
  last=$(awk -v ticks=$((after - before)) -v hz="$ticks_per_second" '
    function us(t) {
      if (t ~ /us$/) return t + 0; if (t ~ /ms$/) return t * 1000; if (t ~ /s$/) return t * 1e6; return t + 0
    }
    / requests in / { calls = $1 }
    /Requests\/sec/ { rps = $2 }
    /^ +50%/ { p50 = us($2) } /^ +99%/ { p99 = us($2) }
    END { printf "%s %s %s %.1f\n", rps, p50, p99, (calls > 0 ? ticks / hz * 1e6 / calls : 0) }' <<<"$out")
  local rps p50 p99 cpu
  read -r rps p50 p99 cpu <<<"$last"
  printf "%-20s %3d conn  %10s req/s  p50 %8.1fus  p99 %8.1fus  cpu %6.1fus/call\n" "$name" "$3" "$rps" "$p50" "$p99" "$cpu"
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

echo "== ${seconds} s per run, $(nproc) cores; each host run beside the bare server ($bare_threads threads)"
declare -A host_figures bare_figures
for connections in 1 16 64; do
  run status check_setup_status "$connections"
  host_figures[$connections]=$last
  run status check_setup_status "$connections" bare
  bare_figures[$connections]=$last
done
for connections in 1 16 64; do run settings get_settings "$connections"; done

echo "== goals, check_setup_status beside the bare server"
read -r _ host_p50 _ host_cpu <<<"${host_figures[1]}"
read -r _ bare_p50 _ bare_cpu <<<"${bare_figures[1]}"
read -r host_rps _ _ _ <<<"${host_figures[64]}"
read -r bare_rps _ _ _ <<<"${bare_figures[64]}"
awk -v hp="$host_p50" -v bp="$bare_p50" -v hc="$host_cpu" -v bc="$bare_cpu" -v hr="$host_rps" -v br="$bare_rps" '
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  BEGIN {
    over = hp - bp; share = (br > 0 ? 100 * hr / br : 0)
    printf "p50 overhead at 1 connection   %7.1f us (host %.1f, bare %.1f)   goal <= 100 us: %s\n", over, hp, bp, verdict(over <= 100)
    printf "throughput at 64 connections   %7.1f %%  (host %s/s, bare %s/s)   goal >= 30 %%: %s\n", share, hr, br, verdict(share >= 30)
    printf "host CPU per call, 1 client    %7.1f us (bare %.1f)   goal <= 150 us: %s\n", hc, bc, verdict(hc <= 150)
  }'

echo "== check_setup_status alone, then it and get_settings while 4 clients sign in without pause"
run status check_setup_status 1
# The terminal takes 20 sign-in attempts a minute; another connection empties
# the attempts table twice a second so that every sign-in is a real one.
( while :; do sqlite3 "$data/pos.db" "PRAGMA busy_timeout=5000; DELETE FROM user_login_attempts" >/dev/null
    sleep 0.5; done ) &
clearer=$!
wrk -t 2 -c 4 -d "$((2 * seconds + 2))s" -s "$data/login.lua" "$base/login" >"$data/login.out" &
signins=$!
sleep 1
run status check_setup_status 1
run settings get_settings 1
wait "$signins"
kill "$clearer"
wait "$clearer" 2>/dev/null || true
grep -q 'Non-2xx' "$data/login.out" && { echo "some sign-ins failed" >&2; cat "$data/login.out" >&2; exit 1; }
awk '/Requests\/sec/ { printf "%-20s %3d conn  %10s req/s (alongside)\n", "login", 4, $2 }' "$data/login.out"
