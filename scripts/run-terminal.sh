#!/usr/bin/env bash
# Starts the terminal for `make run`. Unless a market-data service is configured through
# ORVANE_REST_URL, ORVANE_WS_URL or ORVANE_API_URL, it first starts the local simulated
# market-data service on a free port and points the terminal at it. Every local double it starts
# stops when the terminal ends, however it ends and whatever its parent does.
set -euo pipefail
build="${1:-build}"

source "$(dirname "$0")/doubles.sh"

# Every step that stops a double started here. Until the terminal starts they run when this
# script exits (a double that did not start ends it); from then on a watcher runs them once the
# terminal has ended.
cleanup=()
trap 'for step in "${cleanup[@]}"; do eval "$step"; done' EXIT

# The update host: a local one over TLS offering the running version, unless ORVANE_VERSION_URL
# is set.
start_version_host "$build"

# The information services (news, market caps, fear and greed) come from the local double unless
# all five addresses are set.
if [[ -z "${ORVANE_NEWS_API_URL:-}" || -z "${ORVANE_NEWS_WS_URL:-}" || -z "${ORVANE_CAP_URL:-}" ||
      -z "${ORVANE_CAP_WS_URL:-}" || -z "${ORVANE_FNG_URL:-}" ]]; then
    start_double "$build" info-sim
    info_url="$double_url"
    if [[ -n "$info_url" ]]; then
        info_ws="ws://${info_url#http://}"
        export ORVANE_NEWS_API_URL="${ORVANE_NEWS_API_URL:-$info_url}"
        export ORVANE_NEWS_WS_URL="${ORVANE_NEWS_WS_URL:-$info_ws/ws}"
        export ORVANE_CAP_URL="${ORVANE_CAP_URL:-$info_url/api/market-caps?limit=50}"
        export ORVANE_CAP_WS_URL="${ORVANE_CAP_WS_URL:-$info_ws/ws/market-caps}"
        export ORVANE_FNG_URL="${ORVANE_FNG_URL:-$info_url/fng/?limit=1}"
        echo "make run: simulated news, market caps and fear and greed from $info_url"
    fi
fi

# The AI agent talks to the local chat double, whose replies are canned, unless a provider is
# configured ("agent_config.json" in the configuration folder, or ORVANE_AI_BASE_URL).
agent_config="${APPDATA:-${XDG_CONFIG_HOME:-$HOME/.config}}/orvane/agent_config.json"
if [[ ! -f "$agent_config" && -z "${ORVANE_AI_BASE_URL:-}" ]]; then
    start_double "$build" chat-sim
    if [[ -n "$double_url" ]]; then
        export ORVANE_AI_BASE_URL="$double_url" ORVANE_AI_MODEL="${ORVANE_AI_MODEL:-sim-large}"
        echo "make run: the agent answers from the local chat double at $double_url (canned replies)"
    fi
fi

if [[ -z "${ORVANE_REST_URL:-}" && -z "${ORVANE_WS_URL:-}" && -z "${ORVANE_API_URL:-}" ]]; then
    start_double "$build" market-sim
    market_url="$double_url"
    [[ -n "$market_url" ]] || exit 1
    # The local account, settings and alerts service: a newcomer signs in as trader@example.com
    # with "sim-password". Its alert rules fire on the simulated market's prices.
    start_double "$build" account-sim --market "$market_url"
    account_url="$double_url"
    [[ -n "$account_url" ]] || exit 1
    export ORVANE_API_URL="$account_url" ORVANE_REST_URL="$market_url"
    echo "make run: simulated account service at $account_url (sign in as trader@example.com / sim-password)"
    echo "make run: simulated market data from $market_url (set ORVANE_REST_URL to use a real service)"
fi

# The terminal takes this process's place, so the watcher follows the terminal itself.
stop_when_ended $$ "${cleanup[@]}"
trap - EXIT
exec "$build/orvane"
