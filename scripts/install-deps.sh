#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Tavolyn need.
# Idempotent and quiet when everything is present; refreshes the package lists
# only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # back end
  libsqlite3-dev sqlite3 libboost1.81-dev libssl-dev libcrypt-dev
  libcurl4-openssl-dev libspdlog-dev libfmt-dev libqrcodegencpp-dev
  libcups2-dev cups-client libsecret-1-dev libbrotli-dev zlib1g-dev
  # decodes the bill's UPI QR code in the print tests
  zbar-tools
  # desktop window
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth
  # the desktop window's audio: the kitchen's WAV alerts (wavparse is in -good)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev wrk curl
  # the JSON benchmark's point of comparison, and the fuzzers (clang's libFuzzer)
  nlohmann-json3-dev clang libclang-rt-14-dev
  # front end and browser tests
  nodejs chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

# A node.js from another source counts as present.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

# In a fresh machine's first minutes its own daily update holds the package
# manager's locks, and so does an install in another shell. apt-get tries
# each lock once (apt's DPkg::Lock::Timeout covers dpkg's two locks, not the
# package lists' lock that update takes nor the download folder's), so each
# step is tried again every 2 s while a lock is held, APT_LOCK_WAIT seconds at
# most in all (600 by default), saying which lock it waits for and who holds it.
lock_wait=${APT_LOCK_WAIT:-600}
deadline=$((SECONDS + lock_wait))
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

apt_get() {
  local errors held said=""
  errors=$(mktemp)
  while ! "${sudo_cmd[@]}" apt-get "$@" 2>"$errors"; do
    held=$(sed -n 's/^E: Could not get lock \(.*\)$/\1/p' "$errors" | head -n 1)
    if [ -z "$held" ] || [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      [ -z "$held" ] || echo "Gave up waiting for the package manager's lock after ${lock_wait} s (APT_LOCK_WAIT)" >&2
      return 100
    fi
    if [ "$held" != "$said" ]; then
      echo "Waiting for the package manager's lock $(echo "$held" | sed 's/\. It is held by /, held by /') (up to $((deadline - SECONDS)) s more)" >&2
      said=$held
    fi
    sleep 2
  done
  cat "$errors" >&2
  rm -f "$errors"
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "npm is missing; install Debian's npm package" >&2
  exit 1
fi

# Front end: the npm packages pinned by frontend/package-lock.json. Reinstalled only when
# the lock file changed since the last install. No package may fetch a browser of its own.
frontend_dir="$(cd "$(dirname "$0")/.." && pwd)/frontend"
if [ -f "$frontend_dir/package-lock.json" ]; then
  if [ ! -f "$frontend_dir/node_modules/.package-lock.json" ] || \
     [ "$frontend_dir/package-lock.json" -nt "$frontend_dir/node_modules/.package-lock.json" ]; then
    echo "Installing front-end packages"
    (cd "$frontend_dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
