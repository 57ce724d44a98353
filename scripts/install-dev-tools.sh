#!/usr/bin/env bash
# Installs the developer tools that neither `make run` nor `make test` needs: the clang that
# parses the whole tree (editors through clangd, clang-format, clang-tidy) and builds the fuzz
# targets and the sanitizer builds, with its sanitizer and fuzzer runtimes.
# Idempotent and quiet when everything is present.
set -euo pipefail

packages=(
  clang-16 lld-16 libclang-rt-16-dev clang-format-16 clang-tidy-16 clangd-16
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-dev-tools: installing ${missing[*]}"
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
