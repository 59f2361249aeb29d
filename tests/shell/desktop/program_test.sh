#!/usr/bin/env bash
# The program on a private X server: a new installation, then the same one
# once its set-up is complete. Each start must log the start-up's lines in
# order, show its window, and end with exit code 0 when the window is closed.
#   program_test.sh TAVOLYN XCLOSE SCREENSHOT [ARTIFACTS_DIR]
set -uo pipefail
tavolyn=$1 xclose=$2 screenshot=$3 artifacts=${4:-}
[ -x /usr/bin/Xvfb ] || { echo "no Xvfb"; exit 77; }
command -v sqlite3 >/dev/null || { echo "no sqlite3"; exit 77; }

tmp=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/log" ] && cat "$tmp/log"; exit 1; }

for n in $(seq $((200 + $$ % 300)) 7 1200); do
  [ -e "/tmp/.X$n-lock" ] && continue
  /usr/bin/Xvfb ":$n" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  if [ -S "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  kill "$xvfb_pid" 2>/dev/null; xvfb_pid=
done
[ -n "$xvfb_pid" ] || fail "no free display"
unset WAYLAND_DISPLAY
# The wizard looks for a primary on the network as it opens: a test sends
# nothing beyond this machine.
export TAVOLYN_DISCOVERY=off

# Starts the program, waits for its start-up, looks at the screen, closes
# the main window and checks the exit code. The log is left in $tmp/log.
run_once() {
  local name=$1
  # Emptied here, not by the background start's redirection: that runs in the
  # child, and the wait below could otherwise read the previous run's log.
  : >"$tmp/log"
  "$tavolyn" --data-dir "$tmp/data" 2>>"$tmp/log" &
  app_pid=$!
  for _ in $(seq 600); do
    grep -q "Application initialized successfully" "$tmp/log" && break
    kill -0 "$app_pid" 2>/dev/null || fail "$name: the program ended during start-up"
    sleep 0.1
  done
  grep -q "Application initialized successfully" "$tmp/log" || fail "$name: no start-up within 60 s"
  # A blank window is one flat colour; a page with text has many shades. A busy
  # machine may take a while to paint the first page, so look again for 30 s.
  local colours=0
  for _ in $(seq 60); do
    colours=$("$screenshot" "$tmp/$name.png" Tavolyn 2>/dev/null) || colours=0
    [ "$colours" -gt 16 ] && break
    sleep 0.5
  done
  [ -f "$tmp/$name.png" ] || fail "$name: no picture of the window titled Tavolyn"
  [ -n "$artifacts" ] && mkdir -p "$artifacts" && cp "$tmp/$name.png" "$artifacts/program-$name.png"
  [ "$colours" -gt 16 ] || fail "$name: the window shows one flat colour ($colours colours)"
  "$xclose" Tavolyn || fail "$name: no window titled Tavolyn"
  wait "$app_pid"
  local rc=$?
  app_pid=
  [ "$rc" -eq 0 ] || fail "$name: exit code $rc after the close request"
  # Everything in the data folder is the owner's only.
  local open_entries
  open_entries=$(find "$tmp/data" \( -type d ! -perm 700 \) -o \( -type f ! -perm 600 \))
  [ -z "$open_entries" ] || fail "$name: not owner-only: $open_entries"
}

# The start-up's own lines (target tavolyn_lib), without the time stamps.
startup_lines() { sed -n 's/^[^ ]* \([a-z]*\) tavolyn_lib: /\1 /p' "$tmp/log"; }

expect_lines() {
  local name=$1 expected=$2
  # The quick check and the sync client's start run beside the start-up;
  # their lines may come at any point.
  local got
  got=$(startup_lines | grep -v -e "Startup integrity quick_check" -e "auto-start sync client")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $name: start-up lines differ"
    diff <(echo "$expected") <(echo "$got")
    exit 1
  fi
  startup_lines | grep -qx "info Startup integrity quick_check: OK" || fail "$name: no quick check"
}

run_once fresh
expect_lines fresh "info No terminal config yet (setup pending), using placeholder config
info Audit log integrity verified: 0/0 entries valid
info No terminal config yet (setup pending), using placeholder config
info Terminal config loaded: id=UNCONFIGURED, role=client, ws_port=8765
info Persistent offline queue opened at $tmp/data/queue.db
info Setup not completed, deferring sync/web server startup
info Aggregator event processor not started (not primary terminal)
info Application initialized successfully
info Window close requested, shutting down application"

# A completed set-up: this terminal joined as a client.
sqlite3 "$tmp/data/pos.db" "INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T2', 'Bar', 'client');
  UPDATE settings SET setup_completed = 1, restaurant_name = 'Spice Route' WHERE id = 1;" || fail "cannot complete the set-up"
run_once completed
expect_lines completed "info Audit log integrity verified: 0/0 entries valid
warning No sync token stored: the primary refuses this terminal until it joins again
info Terminal config loaded: id=T2, role=client, ws_port=8765
info Persistent offline queue opened at $tmp/data/queue.db
info Aggregator event processor not started (not primary terminal)
info Application initialized successfully
info Window close requested, shutting down application"
# Discovery is off in tests and the client has no primary address, so its
# sync client cannot start; the launch says so and carries on.
startup_lines | grep -qx "error Failed to auto-start sync client: Sync error: Primary address not configured" \
  || fail "completed: the client's sync start was not attempted"
# A step that fails stops the program with its message.
touch "$tmp/not-a-folder"
"$tavolyn" --data-dir "$tmp/not-a-folder" 2>"$tmp/log"
rc=$?
[ "$rc" -ne 0 ] || fail "a failed start-up ended with exit code 0"
grep -q "error tavolyn_lib: Failed to setup app: " "$tmp/log" || fail "no 'Failed to setup app' line"
echo "ok"
