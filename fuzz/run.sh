#!/usr/bin/env bash
# Builds a fuzz target with clang and libFuzzer (plus address and undefined-behaviour sanitizers)
# and runs it for a while: `fuzz/run.sh [target] [seconds]` (default json_reader, 60 s; a lone
# number is the seconds for json_reader). Targets:
#   json_reader  the JSON reader and the record readers; crash inputs become cases of the
#                reader's error table in tests/platform/json
#   ws_frames    the WebSocket client's frame reader over arbitrary server bytes; crash inputs
#                become cases of the frame table in tests/platform/net
#   bridge_frames  the gateway bridge's frame reader and its readers of a push's data straight
#                from text, each checked against a full parse; crash inputs become rows of the
#                frame tables in tests/src/data/bridge
# Not part of the test suite. Crash inputs land in build-fuzz/crashes/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
target="json_reader"
if [[ $# -gt 0 && ! "$1" =~ ^[0-9]+$ ]]; then
  target="$1"
  shift
fi
seconds="${1:-60}"
mkdir -p "$out/crashes"

libs=(-lfmt $(pkg-config --libs icu-uc icu-i18n))
run_options=()
seeds=()
case "$target" in
  json_reader)
    corpus="$out/corpus"
    sources=(
      "$here/json_reader_fuzz.cpp"
      "$root"/platform/json/*.cpp
      "$root/platform/time/time.cpp"
      "$root/src/data/app_error.cpp" "$root/src/data/api_response.cpp" "$root/src/data/bridge/gateway_frames.cpp"
      "$root/src/data/lenient.cpp" "$root/src/data/market_records.cpp" "$root/src/data/pane_layout/pane_node.cpp"
      "$root/src/data/settings/settings_data.cpp" "$root/src/chart/chart_layout.cpp"
      "$root/src/klinechart/indicator_kind.cpp" "$root/src/klinechart/indicator_instance.cpp"
      "$root/src/klinechart/indicator_params.cpp" "$root/src/klinechart/drawing.cpp"
      "$root"/platform/text/*.cpp "$root/platform/rope/utf8.cpp"
    )
    libs+=(-ldate-tz)
    run_options+=(-max_len=4096)
    # Seed with the conformance documents when they are there.
    suite="${ORVANE_JSON_SUITE:-$root/../shared/fixtures/json-test-suite}"
    if [[ -d "$suite" ]]; then
      seeds+=("$suite")
    else
      echo "fuzz: no conformance documents at $suite; starting from the corpus alone" >&2
    fi
    ;;
  ws_frames)
    corpus="$out/corpus-ws_frames"
    sources=(
      "$here/ws_frames_fuzz.cpp"
      "$root/platform/net/ws_frame.cpp" "$root/platform/crypto/crypto.cpp"
      "$root"/platform/text/*.cpp "$root/platform/rope/utf8.cpp"
    )
    libs+=(-lcrypto)
    run_options+=(-max_len=8192 -dict="$here/ws_frames.dict")
    ;;
  bridge_frames)
    corpus="$out/corpus-bridge_frames"
    # Only the readers and what they need: the bridge's other sources reach headers clang cannot
    # build against this standard library.
    sources=(
      "$here/bridge_frames_fuzz.cpp"
      "$root"/platform/json/*.cpp
      "$root/platform/time/time.cpp"
      "$root/src/data/app_error.cpp" "$root/src/data/lenient.cpp" "$root/src/data/market_records.cpp"
      "$root/src/data/bridge/frame.cpp" "$root/src/data/bridge/push_records.cpp"
      "$root"/platform/text/*.cpp "$root/platform/rope/utf8.cpp"
    )
    libs+=(-ldate-tz)
    run_options+=(-max_len=4096 -dict="$here/bridge_frames.dict")
    ;;
  *)
    echo "fuzz: unknown target \"$target\" (json_reader, ws_frames, bridge_frames)" >&2
    exit 2
    ;;
esac
mkdir -p "$corpus"

binary="$out/${target}_fuzz"
if [[ ! -x "$binary" || -n "$(find "${sources[@]}" -newer "$binary" 2>/dev/null)" ]]; then
  echo "fuzz: building $target"
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DUSE_OS_TZDB=1 -I"$root" "${sources[@]}" "${libs[@]}" -o "$binary"
fi

"$binary" -max_total_time="$seconds" -timeout=10 "${run_options[@]}" \
  -artifact_prefix="$out/crashes/" "$corpus" "${seeds[@]}"
