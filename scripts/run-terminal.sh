#!/usr/bin/env bash
# Starts the terminal for `make run`. Unless a market-data service is configured through
# ORVANE_REST_URL, ORVANE_WS_URL or ORVANE_API_URL, it first starts the local simulated
# market-data service on a free port and points the terminal at it; the simulator stops with
# the terminal.
set -euo pipefail
build="${1:-build}"

source "$(dirname "$0")/doubles.sh"

# The update host: a local one over TLS offering the running version, unless ORVANE_VERSION_URL
# is set. A watcher stops it when the terminal (this process, even after exec) ends.
cleanup=()
start_version_host "$build"
if ((${#cleanup[@]})); then
    terminal=$$
    (while kill -0 "$terminal" 2>/dev/null; do sleep 1; done; for step in "${cleanup[@]}"; do eval "$step"; done) &
fi

# The information services (news, market caps, fear and greed) come from the local double unless
# all five addresses are set. A watcher stops the double when the terminal (this process, even
# after exec) ends.
if [[ -z "${ORVANE_NEWS_API_URL:-}" || -z "${ORVANE_NEWS_WS_URL:-}" || -z "${ORVANE_CAP_URL:-}" ||
      -z "${ORVANE_CAP_WS_URL:-}" || -z "${ORVANE_FNG_URL:-}" ]]; then
    info_log="$(mktemp -t orvane-info-sim.XXXXXX)"
    "$build/info-sim" </dev/null >"$info_log" 2>&1 &
    info_sim=$!
    terminal=$$
    (while kill -0 "$terminal" 2>/dev/null; do sleep 1; done; kill "$info_sim" 2>/dev/null; rm -f "$info_log") &
    info_url="$(listening_url info-sim "$info_sim" "$info_log")"
    if [[ -n "$info_url" ]]; then
        info_ws="ws://${info_url#http://}"
        export ORVANE_NEWS_API_URL="${ORVANE_NEWS_API_URL:-$info_url}"
        export ORVANE_NEWS_WS_URL="${ORVANE_NEWS_WS_URL:-$info_ws/ws}"
        export ORVANE_CAP_URL="${ORVANE_CAP_URL:-$info_url/api/market-caps?limit=50}"
        export ORVANE_CAP_WS_URL="${ORVANE_CAP_WS_URL:-$info_ws/ws/market-caps}"
        export ORVANE_FNG_URL="${ORVANE_FNG_URL:-$info_url/fng/?limit=1}"
        echo "make run: simulated news, market caps and fear and greed from $info_url"
    else
        echo "make run: the simulated information services did not start:" >&2
        cat "$info_log" >&2
    fi
fi

# The AI agent talks to the local chat double, whose replies are canned, unless a provider is
# configured ("agent_config.json" in the configuration folder, or ORVANE_AI_BASE_URL).
agent_config="${APPDATA:-${XDG_CONFIG_HOME:-$HOME/.config}}/orvane/agent_config.json"
if [[ ! -f "$agent_config" && -z "${ORVANE_AI_BASE_URL:-}" ]]; then
    chat_log="$(mktemp -t orvane-chat-sim.XXXXXX)"
    "$build/chat-sim" </dev/null >"$chat_log" 2>&1 &
    chat_sim=$!
    terminal=$$
    (while kill -0 "$terminal" 2>/dev/null; do sleep 1; done; kill "$chat_sim" 2>/dev/null; rm -f "$chat_log") &
    chat_url="$(listening_url chat-sim "$chat_sim" "$chat_log")"
    if [[ -n "$chat_url" ]]; then
        export ORVANE_AI_BASE_URL="$chat_url" ORVANE_AI_MODEL="${ORVANE_AI_MODEL:-sim-large}"
        echo "make run: the agent answers from the local chat double at $chat_url (canned replies)"
    else
        echo "make run: the local chat double did not start:" >&2
        cat "$chat_log" >&2
    fi
fi

if [[ -n "${ORVANE_REST_URL:-}" || -n "${ORVANE_WS_URL:-}" || -n "${ORVANE_API_URL:-}" ]]; then
    exec "$build/orvane"
fi

log="$(mktemp -t orvane-market-sim.XXXXXX)"
"$build/market-sim" </dev/null >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; rm -f "$log"' EXIT

url="$(listening_url market-sim "$sim" "$log")"
if [[ -z "$url" ]]; then
    echo "make run: the simulated market-data service did not start:" >&2
    cat "$log" >&2
    exit 1
fi
# The local account, settings and alerts service, unless an address is set: a newcomer signs in
# as trader@example.com with "sim-password". It stops with the terminal, like the market data.
if [[ -z "${ORVANE_API_URL:-}" ]]; then
    account_log="$(mktemp -t orvane-account-sim.XXXXXX)"
    "$build/account-sim" </dev/null >"$account_log" 2>&1 &
    account_sim=$!
    earlier_exit="$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")"
    trap "kill $account_sim 2>/dev/null || true; rm -f '$account_log'; $earlier_exit" EXIT
    account_url="$(listening_url account-sim "$account_sim" "$account_log")"
    if [[ -z "$account_url" ]]; then
        echo "make run: the simulated account service did not start:" >&2
        cat "$account_log" >&2
        exit 1
    fi
    export ORVANE_API_URL="$account_url"
    echo "make run: simulated account service at $account_url (sign in as trader@example.com / sim-password)"
fi
echo "make run: simulated market data from $url (set ORVANE_REST_URL to use a real service)"
ORVANE_REST_URL="$url" "$build/orvane"
