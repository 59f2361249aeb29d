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

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
