#!/usr/bin/env bash
# Builds the fuzz targets (`make fuzz`: clang, libFuzzer, address and undefined-behaviour
# sanitizers, in build-fuzz/) and runs one for a while: `fuzz/run.sh [target] [seconds]`
# (default json_reader, 60 s; a lone number is the seconds for json_reader). Targets:
#   json_reader  the JSON reader and the record readers; crash inputs become cases of the
#                reader's error table in tests/platform/json
#   ws_frames    the WebSocket client's frame reader over arbitrary server bytes; crash inputs
#                become cases of the frame table in tests/platform/net
#   bridge_frames  the gateway bridge's frame reader and its readers of a push's data straight
#                from text, each checked against a full parse; crash inputs become rows of the
#                frame tables in tests/src/data/bridge
# Each run starts from the seeds in fuzz/corpus/<target>/ and the inputs earlier runs found
# (build-fuzz/corpus-<target>/, where new ones are added). A crash, a leak or a time-out ends
# the run with a failure, its input kept in build-fuzz/crashes/. Not part of the test suite;
# .ci/run runs every target for a short time.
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

run_options=()
seeds=("$here/corpus/$target")
case "$target" in
  json_reader)
    run_options+=(-max_len=4096)
    # The conformance documents too, when they are there.
    suite="${ORVANE_JSON_SUITE:-$root/../shared/fixtures/json-test-suite}"
    if [[ -d "$suite" ]]; then
      seeds+=("$suite")
    else
      echo "fuzz: no conformance documents at $suite; starting from the seeds alone" >&2
    fi
    ;;
  ws_frames) run_options+=(-max_len=8192 -dict="$here/ws_frames.dict") ;;
  bridge_frames) run_options+=(-max_len=4096 -dict="$here/bridge_frames.dict") ;;
  *)
    echo "fuzz: unknown target \"$target\" (json_reader, ws_frames, bridge_frames)" >&2
    exit 2
    ;;
esac

# FUZZ_BUILT=1: the caller has built the targets (several runs at once must not build together).
[[ -n "${FUZZ_BUILT:-}" ]] || make -s -C "$root" fuzz FUZZ_BUILD_DIR="$out"
# Reports name functions and lines through llvm-symbolizer: clang 16's own when it is there.
symbolizer="$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)"
[[ -z "$symbolizer" ]] || export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$symbolizer}"
corpus="$out/corpus-$target"
mkdir -p "$corpus" "$out/crashes"
"$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 "${run_options[@]}" \
  -artifact_prefix="$out/crashes/$target-" "$corpus" "${seeds[@]}"
