#!/usr/bin/env bash
# The whole program on a virtual display with the local doubles, against its goals: the main
# window's first frame after the process start (a cold start with an empty GL shader cache, then
# a warm one with the cache the cold run filled; goal 300 ms warm), the resident memory 30 s later
# next to a bare window's (goal: at most 100 MB above), and the CPU time of 10 idle seconds with
# the market double paused and no input (goal: under 1 %). `make bench` runs it after the
# benchmarks. The first-frame time is the terminal's own debug line.
#   scripts/measure-run.sh [build-dir]      ORVANE_BARE_WINDOW_MB: the bare window's memory (170)
set -euo pipefail
build="${1:-build}"
bare_mb="${ORVANE_BARE_WINDOW_MB:-170}"

cleanup=()
trap 'for step in "${cleanup[@]}"; do eval "$step"; done' EXIT
source "$(dirname "$0")/doubles.sh"

work="$(mktemp -d -t orvane-measure-run.XXXXXX)"
cleanup+=("rm -rf '$work'")

# A virtual display of its own.
Xvfb -displayfd 5 -screen 0 1280x900x24 5>"$work/display" 2>/dev/null &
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

export MESA_SHADER_CACHE_DIR="$work/shader-cache"
export ORVANE_LOG="orvane=info,orvane::startup=debug"

# Starts the terminal on a fresh configuration folder; prints its pid and, once drawn, the
# first-frame milliseconds on the next line.
run_terminal() {
    local name="$1"
    APPDATA="$work/config-$name" "$build/orvane" >"$work/$name.log" 2>&1 &
    local pid=$!
    cleanup+=("kill $pid 2>/dev/null || true")
    local ms=""
    for _ in $(seq 1 200); do
        ms="$(sed -n 's/.*first frame of the main window \([0-9]*\) ms after process start.*/\1/p' "$work/$name.log")"
        [[ -n "$ms" ]] && break
        sleep 0.05
    done
    echo "$pid"
    echo "${ms:-none}"
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

{ read -r cold_pid; read -r cold_ms; } < <(run_terminal cold)
kill "$cold_pid" 2>/dev/null || true
wait "$cold_pid" 2>/dev/null || true
{ read -r warm_pid; read -r warm_ms; } < <(run_terminal warm)

sleep 30
rss_kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$warm_pid/status")"
echo pause >&7
sleep 1
before="$(cpu_ticks "$warm_pid")"
sleep 10
after="$(cpu_ticks "$warm_pid")"
ticks_per_second="$(getconf CLK_TCK)"

rss_mb=$((rss_kb / 1024))
cpu_percent="$(awk -v t=$((after - before)) -v hz="$ticks_per_second" 'BEGIN {printf "%.2f", 100 * t / (10 * hz)}')"
verdict() { if [[ "$1" == 1 ]]; then echo "within the goal"; else echo "OVER the goal"; fi; }
echo "first frame, warm start: ${warm_ms} ms after process start ($(verdict "$([[ "$warm_ms" != none && "$warm_ms" -le 300 ]] && echo 1)") of 300 ms)"
echo "first frame, cold start: ${cold_ms} ms (empty shader cache, for comparison)"
echo "resident memory 30 s later: ${rss_mb} MB, bare window ${bare_mb} MB ($(verdict "$([[ $rss_mb -le $((bare_mb + 100)) ]] && echo 1)") of +100 MB)"
echo "CPU while idle for 10 s: ${cpu_percent} % ($(verdict "$(awk -v p="$cpu_percent" 'BEGIN {print (p < 1) ? 1 : 0}')") of 1 %)"
