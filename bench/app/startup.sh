#!/usr/bin/env bash
# Start-up time of the headless program until its socket listens, and its idle memory.
# Usage: bench/app/startup.sh [runs]   (default 10; needs a build: make build)
# Each run starts the program twice in a fresh application folder on a free port: the first
# start fills the folder (content copied, settings written, browser run once for its version),
# the second is every later start (a restart, a reboot). The memory is read from /proc after
# the second start has idled for IDLE_SECONDS (default 2).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
exe=${RZ_EXE:-$root/build/app/revivari-zirizavu}
runs=${1:-10}
idle=${IDLE_SECONDS:-2}
[ -x "$exe" ] || { echo "no program at $exe (run make build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Whether something listens on TCP port $1 (IPv4).
listening() {
    local hex
    hex=$(printf '%04X' "$1")
    awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' /proc/net/tcp
}

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 30000))
        listening "$port" || { echo "$port"; return; }
    done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Starts the program in $1 on port $2; prints the microseconds until it listens and leaves its
# pid in $pid.
start_listening() {
    local start now
    start=$(date +%s%N)
    "$exe" --headless --app-dir "$1" 2>> "$1/stderr.txt" &
    pid=$!
    until listening "$2"; do
        kill -0 "$pid" 2>/dev/null || { echo "program ended early:" >&2; cat "$1/stderr.txt" >&2; exit 1; }
        sleep 0.001
    done
    now=$(date +%s%N)
    elapsed=$(( (now - start) / 1000 ))
    # CPU time of all its threads so far (ns): what the start costs without the machine's load;
    # a browser run for its version is a child and not counted.
    cpu=$(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print int(s / 1000) }')
}

stop() {
    kill -TERM "$pid"
    code=0
    wait "$pid" || code=$?
    [ "$code" = 0 ] || { echo "exit code $code after SIGTERM" >&2; exit 1; }
}

first=() times=() cpu_first=() cpu_later=() rss=() hwm=()
for i in $(seq 1 "$runs"); do
    dir="$work/run$i"
    port=$(free_port)
    mkdir -p "$dir"
    printf '[Configuracao Server]\r\nServer Port=%s\r\n' "$port" > "$dir/Config.ini"
    start_listening "$dir" "$port"
    first+=("$elapsed")
    cpu_first+=("$cpu")
    stop
    start_listening "$dir" "$port"
    times+=("$elapsed")
    cpu_later+=("$cpu")
    sleep "$idle"
    rss+=($(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"))
    hwm+=($(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"))
    stop
done

ms() { awk '{ printf "%.1f", $1 / 1000 }'; }
summary() { # label values...
    local label=$1
    shift
    printf '%s: median %s ms (min %s, max %s)\n' "$label" \
        "$(printf '%s\n' "$@" | median | ms)" \
        "$(printf '%s\n' "$@" | sort -n | head -1 | ms)" \
        "$(printf '%s\n' "$@" | sort -n | tail -1 | ms)"
}
printf 'runs: %d\n' "$runs"
summary 'time to listening socket, first start in a new folder' "${first[@]}"
summary 'time to listening socket, later start' "${times[@]}"
printf 'later / first start: %.2f\n' "$(awk -v a="$(printf '%s\n' "${times[@]}" | median)" \
    -v b="$(printf '%s\n' "${first[@]}" | median)" 'BEGIN { print a / b }')"
summary 'CPU time until listening, first start (own threads)' "${cpu_first[@]}"
summary 'CPU time until listening, later start' "${cpu_later[@]}"
printf 'idle memory (VmRSS): median %s KiB, max %s KiB\n' \
    "$(printf '%s\n' "${rss[@]}" | median)" "$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)"
printf 'peak memory (VmHWM): max %s KiB\n' "$(printf '%s\n' "${hwm[@]}" | sort -n | tail -1)"
