#!/usr/bin/env bash
# Installs what building and testing Orvane needs on Debian 12: the Debian
# packages every layer uses and the pinned npm packages of package-lock.json.
# Idempotent and quiet when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpected-dev libfmt-dev libspdlog-dev
  libboost1.81-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
  libsdl2-dev libx11-dev libepoxy-dev libegl-dev libgl-dev libgbm-dev libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev libharfbuzz-dev libfontconfig-dev librsvg2-dev libstb-dev libwebp-dev
  libsecret-1-dev libicu-dev libhowardhinnant-date-dev tzdata
  libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev libtree-sitter-dev
  fonts-jetbrains-mono fonts-symbola libharfbuzz-bin nodejs npm xvfb xauth dbus-daemon
  nginx nlohmann-json3-dev libboost-json1.81-dev libsimdjson-dev clang libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm may come with the machine's own Node.js instead of Debian's.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/#npm/}"); missing=("${missing[@]/#nodejs/}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages: reinstalled only when the lock file differs from the one they were installed
# from (a stamp inside node_modules), so a linked node_modules shared by several checkouts of
# the same lock is left alone.
if [ -f package-lock.json ]; then
  if ! cmp -s package-lock.json node_modules/.orvane-lock 2>/dev/null; then
    echo "install-deps: installing npm packages"
    npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
    cp package-lock.json node_modules/.orvane-lock
  fi
fi
