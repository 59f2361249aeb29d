# Sourced by the host benchmarks: starts `tavolyn --serve` on a throwaway
# database in a folder of its own, on 127.0.0.1:$port, and waits until it
# answers. Sets $data (the folder, removed at exit with the host stopped) and
# exports TAVOLYN_HOST_KEY; invoke NAME BODY posts one command call.
#   exe=... port=... source bench/start-host.sh
data=$(mktemp -d)
export TAVOLYN_HOST_KEY=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
# Demonstration credentials of a throwaway database.
export TAVOLYN_DEMO_OWNER_PASSWORD=Bench1234 TAVOLYN_DEMO_STAFF_PASSWORD=Bench1234
export TAVOLYN_DEMO_PINS=1357,2468,3579,4680,5791,6802
TAVOLYN_LOG=warn "$exe" --data-dir "$data" --serve --port "$port" >"$data/host.log" 2>&1 &
host_pid=$!
stop_host() { kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; rm -rf "$data"; }
trap stop_host EXIT

for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

invoke() {  # command, JSON body
  curl -s -X POST -H "Authorization: Bearer $TAVOLYN_HOST_KEY" -H 'Content-Type: application/json' \
    -d "$2" "http://127.0.0.1:$port/__host/invoke/$1"
}
