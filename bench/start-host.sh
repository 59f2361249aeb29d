# Sourced by the host benchmarks: starts `tavolyn --serve` on a throwaway
# database in a folder of its own, on 127.0.0.1:$port, and waits until it
# answers. Sets $data (the data folder, removed at exit with the host
# stopped), $log (the host's log), $base (the invoke address) and
# $owner_password, and exports TAVOLYN_HOST_KEY; `invoke NAME BODY` prints a
# command's answer and stops the benchmark unless the host answers 200.
#   exe=... port=... source bench/start-host.sh
data=$(mktemp -d)
log=$(mktemp)
base="http://127.0.0.1:$port/__host/invoke"
export TAVOLYN_HOST_KEY=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
# Sample accounts of a throwaway database.
owner_password=Bench1234
export TAVOLYN_DEMO_OWNER_PASSWORD=$owner_password TAVOLYN_DEMO_STAFF_PASSWORD=Bench5678
export TAVOLYN_DEMO_PINS=1357,2468,3579,4680,5791,6802
TAVOLYN_LOG=warn "$exe" --data-dir "$data" --serve --port "$port" >"$log" 2>&1 &
host_pid=$!
stop_host() { kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; rm -rf "$data" "$log"; }
trap stop_host EXIT

for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

invoke() {  # command, JSON body
  local answer status
  answer=$(curl -s -w '\n%{http_code}' -X POST -H "Authorization: Bearer $TAVOLYN_HOST_KEY" \
    -H 'Content-Type: application/json' --data-binary "$2" "$base/$1")
  status=${answer##*$'\n'}
  answer=${answer%$'\n'*}
  if [ "$status" != 200 ]; then
    echo "$1 answered $status: $answer" >&2
    cat "$log" >&2
    exit 1
  fi
  printf '%s' "$answer"
}
