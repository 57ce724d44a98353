# Shared by scripts/run-terminal.sh and scripts/measure-run.sh (sourced, not run): starting the
# local doubles the terminal is pointed at, and stopping them once it has ended. The caller keeps
# an array `cleanup` of steps that stop them; every process started here is added to it.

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

# Starts the double `name` of the build folder `build`, with any further arguments, with its output
# in a fresh log, adds the steps that stop it to `cleanup`, and sets `double_url` to the address
# it announces: empty when it did not start, its log then shown on the standard error.
start_double() {
    local build="$1" name="$2" log
    shift 2
    log="$(mktemp -t "orvane-$name.XXXXXX")"
    "$build/$name" "$@" </dev/null >"$log" 2>&1 &
    cleanup+=("kill $! 2>/dev/null || true" "rm -f '$log'")
    double_url="$(listening_url "$name" "$!" "$log")"
    if [[ -z "$double_url" ]]; then
        echo "make run: the local double $name did not start:" >&2
        cat "$log" >&2
    fi
}

# The state and start time of process `pid` ("S 123456"), nothing once it is gone. /proc's stat
# line puts the command name in parentheses, which may hold spaces: the fields are counted after
# its last ")".
process_stat() {
    local line
    line="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
    line="${line##*) }"
    awk '{ print $1, $20 }' <<<"$line"
}

# Runs the given steps (each an `eval`ed text) in the background once process `pid` has ended:
# exited, even if its parent never reaps it (a zombie, which `kill -0` still finds), killed, or
# gone and its number given to another process.
stop_when_ended() {
    local pid="$1"
    shift
    local started
    started="$(process_stat "$pid")"
    started="${started#* }"
    (
        while :; do
            read -r state start <<<"$(process_stat "$pid")" || true
            [[ -z "${state:-}" || "$state" == Z || "$state" == X || "$start" != "$started" ]] && break
            sleep 0.5
        done
        for step in "$@"; do eval "$step"; done
    ) </dev/null >/dev/null 2>&1 &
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
