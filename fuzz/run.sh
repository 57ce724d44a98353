#!/usr/bin/env bash
# Builds the JSON reader's fuzz target with clang and libFuzzer (plus address and undefined-
# behaviour sanitizers) and runs it for a while: `fuzz/run.sh [seconds]` (default 60).
# Not part of the test suite. Crash inputs land in build-fuzz/crashes/; each one found becomes a case
# of the reader's error table in tests/platform/json.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
mkdir -p "$out/crashes" "$out/corpus"

sources=(
  "$here/json_reader_fuzz.cpp"
  "$root"/platform/json/*.cpp
  "$root/platform/time/time.cpp"
  "$root/src/data/app_error.cpp" "$root/src/data/api_response.cpp" "$root/src/data/gateway_frames.cpp"
  "$root/src/data/lenient.cpp" "$root/src/data/market_records.cpp" "$root/src/data/pane_node.cpp"
  "$root/src/data/settings_data.cpp" "$root/src/chart/chart_layout.cpp"
  "$root/src/klinechart/indicator_kind.cpp" "$root/src/klinechart/indicator_instance.cpp"
  "$root/src/klinechart/indicator_params.cpp" "$root/src/klinechart/drawing.cpp"
  "$root"/platform/text/*.cpp
)
if [[ ! -x "$out/json_reader_fuzz" || -n "$(find "${sources[@]}" -newer "$out/json_reader_fuzz" 2>/dev/null)" ]]; then
  echo "fuzz: building"
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DUSE_OS_TZDB=1 -I"$root" "${sources[@]}" -lfmt -ldate-tz $(pkg-config --libs icu-uc icu-i18n) -o "$out/json_reader_fuzz"
fi

# Seed with the conformance documents when they are there.
suite="${ORVANE_JSON_SUITE:-$root/../shared/fixtures/json-test-suite}"
seeds=()
[[ -d "$suite" ]] && seeds+=("$suite")

"$out/json_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$out/crashes/" "$out/corpus" "${seeds[@]}"
