# Shared by scripts/run-terminal.sh and scripts/measure-run.sh (sourced, not run): starting the
# local doubles the terminal is pointed at. The caller keeps an array `cleanup` of steps its EXIT
# trap runs; every process started here is added to it.

# Prints the address a double announces in its log ("<name> listening on <url>"), or nothing
# when it stops or stays silent for five seconds.
listening_url() {
    local name="$1" pid="$2" log="$3" url=""
    for _ in $(seq 1 100); do
        url="$(sed -n "s/^$name listening on //p" "$log")"
        [[ -n "$url" ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "$url"
}

# Unless ORVANE_VERSION_URL is set: a local version host over TLS (a throw-away certificate)
# offering the running version, and ORVANE_VERSION_URL and ORVANE_UPDATE_CA_FILE pointing at it,
# so the update check stays on this machine and finds no update.
start_version_host() {
    local build="$1"
    [[ -n "${ORVANE_VERSION_URL:-}" ]] && return 0
    local certs
    certs="$(mktemp -d -t orvane-version-host.XXXXXX)"
    cleanup+=("rm -rf '$certs'")
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$certs/key.pem" -out "$certs/cert.pem" >/dev/null 2>&1
    "$build/info-sim" --version-host "$certs/cert.pem" "$certs/key.pem" </dev/null >"$certs/log" 2>&1 &
    local host=$!
    cleanup+=("kill $host 2>/dev/null || true")
    local url
    url="$(listening_url info-sim "$host" "$certs/log")"
    if [[ -z "$url" ]]; then
        echo "the local version host did not start; the update check uses the real host" >&2
        return 0
    fi
    export ORVANE_VERSION_URL="$url/alpha/version.json"
    export ORVANE_UPDATE_CA_FILE="$certs/cert.pem"
}
