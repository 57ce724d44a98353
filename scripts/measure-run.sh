#!/usr/bin/env bash
# The whole program on a virtual display with the local doubles, against its goals, beside a bare
# window (tools/bare-window: an SDL2 window with the terminal's GL context, cleared and swapped)
# measured on the same display in the same run:
# - the main window's first frame after the process start, seen on the X server (the window's
#   pixels polled by tools/first-pixels) and by the terminal's own line (written once the frame
#   is presented); the two agree within 30 ms. Cold: empty caches (the GL's shaders, the
#   terminal's kept programs and icons' masks); warm: the caches the cold run filled (goal 300 ms
#   warm).
# - streaming: the seeded dashboard live from the market double at its default rates, 10 s of
#   CPU from per-thread schedstat, the whole process and its main thread in % of one core (goals
#   20 % and 4 %); with the renderer's totals at exit, the pixels rasterised against the window's
#   pixels times the frames presented (goal 15 %).
# - the resident memory 30 s after the start, against the bare window's at the same age (goal: at
#   most 60 MB above).
# - idle: 10 s with the market double paused and no input (goal: under 1 % of one core).
# Each figure is the median and range of ORVANE_MEASURE_RUNS rounds (5). Given a second build
# folder (the "before"), its terminal runs in each round too, interleaved with this one's, against
# the same doubles and display. ORVANE_MEASURE_CPUS (a CPU list) pins every measured program.
# `make bench` runs it after the benchmarks.
#   scripts/measure-run.sh [build-dir] [before-build-dir]
set -euo pipefail
build="${1:-build}"
before="${2:-}"
runs="${ORVANE_MEASURE_RUNS:-5}"
pin=()
[[ -n "${ORVANE_MEASURE_CPUS:-}" ]] && pin=(taskset -c "$ORVANE_MEASURE_CPUS")

for tool in orvane market-sim info-sim bare-window first-pixels; do
    [[ -x "$build/$tool" ]] || { echo "measure-run: $build/$tool is not built" >&2; exit 1; }
done
[[ -z "$before" || -x "$before/orvane" ]] || { echo "measure-run: $before/orvane is not built" >&2; exit 1; }

cleanup=()
trap 'for (( i=${#cleanup[@]}-1; i>=0; i-- )); do eval "${cleanup[i]}"; done' EXIT
source "$(dirname "$0")/doubles.sh"

work="$(mktemp -d -t orvane-measure-run.XXXXXX)"
cleanup+=("rm -rf '$work'")

# A virtual display of its own, its root black: a window not drawn yet shows what lies beneath.
Xvfb -displayfd 5 -screen 0 1280x900x24 -br -nolisten tcp 5>"$work/display" 2>/dev/null &
cleanup+=("kill $! 2>/dev/null || true")
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

# The market double, with its standard input kept open for the pause command.
mkfifo "$work/market-in"
"$build/market-sim" <"$work/market-in" >"$work/market.log" 2>&1 &
market=$!
exec 7>"$work/market-in"
cleanup+=("kill $market 2>/dev/null || true")
export ORVANE_REST_URL
ORVANE_REST_URL="$(listening_url market-sim "$market" "$work/market.log")"
start_version_host "$build"

export ORVANE_LOG="orvane=info,orvane::startup=debug"

now_ms() { date +%s%3N; }
# Nanoseconds on the CPU: of every thread of `pid` (first word), of its main thread (second).
cpu_ns() {
    local total=0 ns
    for stat in /proc/"$1"/task/*/schedstat; do
        read -r ns _ <"$stat" 2>/dev/null && total=$((total + ns))
    done
    read -r ns _ <"/proc/$1/task/$1/schedstat"
    echo "$total $ns"
}
rss_mb() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
percent() { awk -v ns="$1" -v s="$2" 'BEGIN {printf "%.2f", 100 * ns / (s * 1e9)}'; }
# Sleeps until `ms` milliseconds after the time `since` (now_ms).
sleep_until() { local left=$(($1 + $2 - $(now_ms))); ((left > 0)) && sleep "$(awk -v l=$left 'BEGIN {print l / 1000}')"; return 0; }
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.05; done
    kill -9 "$1" 2>/dev/null || true
}
first_frame_line() {
    sed -n 's/.*first frame of the main window \([0-9]*\) ms after process start.*/\1/p' "$1" | head -n1
}

# Starts `program` (with a fresh configuration folder and its log `log`) under the pixel poll;
# sets `pid` and `shown_ms` (the X server's first pixels, "none" when it drew nothing).
launch() {
    local log="$1" config="$2"
    shift 2
    local lines
    mapfile -t lines < <(APPDATA="$config" "$build/first-pixels" --log "$log" -- "${pin[@]}" "$@")
    pid="${lines[0]}"
    shown_ms="${lines[1]:-none}"
    cleanup+=("kill $pid 2>/dev/null || true")
}
# Waits (10 s at most) for the terminal's own first-frame line in `log`; prints it or "none".
wait_line() {
    local ms=""
    for _ in $(seq 1 200); do
        ms="$(first_frame_line "$1")"
        [[ -n "$ms" ]] && break
        sleep 0.05
    done
    echo "${ms:-none}"
}

# One round of one terminal binary; appends "<key> <value>" lines to `$work/figures-<label>`.
measure() {
    local label="$1" binary="$2" round="$3" out="$work/figures-$1"
    local run="$work/$label-$round"
    mkdir -p "$run"
    # The GL's shader cache and the terminal's own (its programs' binaries, its icons' masks)
    # start empty in each round: the cold start fills them, the warm one reads them.
    export MESA_SHADER_CACHE_DIR="$run/shader-cache" LOCALAPPDATA="$run/cache"

    launch "$run/cold.log" "$run/config-cold" "$binary"
    local cold_shown="$shown_ms" cold_line
    cold_line="$(wait_line "$run/cold.log")"
    stop "$pid"

    # The bare window first, drawn before the terminal opens over it; both are 30 s old when
    # their memory is read.
    launch "$run/bare.log" "$run/config-bare" "$build/bare-window"
    local bare_pid="$pid" bare_shown="$shown_ms" bare_start
    bare_start="$(now_ms)"
    local start
    start="$(now_ms)"
    launch "$run/warm.log" "$run/config-warm" "$binary"
    local warm_pid="$pid" warm_shown="$shown_ms" warm_line
    warm_line="$(wait_line "$run/warm.log")"

    sleep_until "$start" 15000
    local s0 s1
    read -r -a s0 <<<"$(cpu_ns "$warm_pid")"
    sleep 10
    read -r -a s1 <<<"$(cpu_ns "$warm_pid")"
    sleep_until "$bare_start" 30000
    local bare_mb
    bare_mb="$(rss_mb "$bare_pid")"
    sleep_until "$start" 30000
    local warm_mb
    warm_mb="$(rss_mb "$warm_pid")"
    stop "$bare_pid"

    echo pause >&7
    sleep 1
    local i0 i1
    read -r -a i0 <<<"$(cpu_ns "$warm_pid")"
    sleep 10
    read -r -a i1 <<<"$(cpu_ns "$warm_pid")"
    echo resume >&7
    stop "$warm_pid"

    {
        echo "cold_shown $cold_shown"
        echo "cold_line $cold_line"
        echo "warm_shown $warm_shown"
        echo "warm_line $warm_line"
        echo "bare_shown $bare_shown"
        if [[ "$warm_shown" != none && "$warm_line" != none ]]; then
            echo "agreement $(( warm_shown > warm_line ? warm_shown - warm_line : warm_line - warm_shown ))"
        fi
        echo "stream_process $(percent $((s1[0] - s0[0])) 10)"
        echo "stream_main $(percent $((s1[1] - s0[1])) 10)"
        echo "idle_process $(percent $((i1[0] - i0[0])) 10)"
        echo "terminal_mb $warm_mb"
        echo "bare_mb $bare_mb"
        echo "above_bare_mb $(awk -v t="$warm_mb" -v b="$bare_mb" 'BEGIN {printf "%.1f", t - b}')"
        # The renderer's totals, written as it ends.
        sed -n 's/.*render totals: frames presented \([0-9]*\), pixels rasterised \([0-9]*\), window pixels \([0-9]*\).*/\1 \2 \3/p' \
            "$run/warm.log" | tail -n1 | awk '$1 > 0 && $3 > 0 {printf "rasterised %.2f\n", 100 * $2 / ($1 * $3)}'
    } >>"$out"
    echo "  $label round $round: first frame cold ${cold_shown}/${cold_line} ms, warm ${warm_shown}/${warm_line} ms (X poll/own line)," \
         "bare window ${bare_shown} ms; ${warm_mb} MB against ${bare_mb} MB bare;" \
         "streaming $(percent $((s1[0] - s0[0])) 10) % (main $(percent $((s1[1] - s0[1])) 10) %), idle $(percent $((i1[0] - i0[0])) 10) %"
}

# "median M (range A-B over N)" of the values of `key` in `file`; "not reported" without any.
stat_of() {
    local values
    values="$(awk -v k="$2" '$1 == k && $2 != "none" {print $2}' "$1" 2>/dev/null | sort -g)"
    [[ -z "$values" ]] && { echo "not reported"; return; }
    awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
         printf "median %g (range %g-%g over %d)", m, v[1], v[NR], NR}' <<<"$values"
}
median_of() { awk -v k="$2" '$1 == k && $2 != "none" {print $2}' "$1" 2>/dev/null | sort -g |
    awk '{v[NR] = $1} END {if (NR) print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
verdict() {
    local median="$1" goal="$2"
    [[ -z "$median" ]] && { echo ""; return; }
    awk -v m="$median" -v g="$goal" 'BEGIN {print (m <= g) ? "within the goal" : "OVER the goal"}'
}
misses() { awk -v k="$2" '$1 == k && $2 == "none"' "$1" 2>/dev/null | wc -l; }

report() {
    local label="$1" f="$work/figures-$1"
    echo "$label:"
    echo "  first frame, warm start, on the X server: $(stat_of "$f" warm_shown) ms ($(verdict "$(median_of "$f" warm_shown)" 300) of 300 ms)"
    echo "  first frame, warm start, the terminal's line: $(stat_of "$f" warm_line) ms"
    echo "  first frame, cold start (empty shader cache), on the X server: $(stat_of "$f" cold_shown) ms; line: $(stat_of "$f" cold_line) ms"
    echo "  X server against the line, warm: $(stat_of "$f" agreement) ms apart (goal: within 30 ms)"
    local missed=$(( $(misses "$f" warm_shown) + $(misses "$f" warm_line) + $(misses "$f" cold_shown) + $(misses "$f" cold_line) ))
    (( missed > 0 )) && echo "  first frame not seen in $missed of the measures"
    echo "  bare window's first pixels: $(stat_of "$f" bare_shown) ms"
    echo "  resident memory 30 s after start: $(stat_of "$f" terminal_mb) MB, bare window $(stat_of "$f" bare_mb) MB"
    echo "  above the bare window: $(stat_of "$f" above_bare_mb) MB ($(verdict "$(median_of "$f" above_bare_mb)" 60) of +60 MB)"
    echo "  CPU streaming for 10 s, whole process: $(stat_of "$f" stream_process) % of a core ($(verdict "$(median_of "$f" stream_process)" 20) of 20 %)"
    echo "  CPU streaming for 10 s, main thread: $(stat_of "$f" stream_main) % ($(verdict "$(median_of "$f" stream_main)" 4) of 4 %)"
    local raster
    raster="$(stat_of "$f" rasterised)"
    if [[ "$raster" == "not reported" ]]; then
        echo "  pixels rasterised against window pixels x frames presented: not reported"
    else
        echo "  pixels rasterised against window pixels x frames presented: $raster % ($(verdict "$(median_of "$f" rasterised)" 15) of 15 %)"
    fi
    echo "  CPU idle for 10 s (market paused, no input): $(stat_of "$f" idle_process) % ($(verdict "$(median_of "$f" idle_process)" 1) of 1 %)"
}

echo "measure-run: $runs rounds on display $DISPLAY${pin:+, pinned to CPUs $ORVANE_MEASURE_CPUS}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$runs"); do
    measure this "$build/orvane" "$round"
    [[ -n "$before" ]] && measure before "$before/orvane" "$round"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
report this
[[ -n "$before" ]] && report before
exit 0
