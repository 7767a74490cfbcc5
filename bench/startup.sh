#!/usr/bin/env bash
# Start-up time of the headless program until its socket listens, and its idle memory.
# Usage: bench/startup.sh [runs]   (default 10; needs a build: make build)
# Each run uses a fresh application folder and a free port; the memory is read from /proc
# after the program has idled for IDLE_SECONDS (default 2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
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

times=() rss=() hwm=()
for i in $(seq 1 "$runs"); do
    dir="$work/run$i"
    port=$(free_port)
    mkdir -p "$dir"
    printf '[Configuracao Server]\r\nServer Port=%s\r\n' "$port" > "$dir/Config.ini"
    start=$(date +%s%N)
    "$exe" --headless --app-dir "$dir" 2> "$dir/stderr.txt" &
    pid=$!
    until listening "$port"; do
        kill -0 "$pid" 2>/dev/null || { echo "run $i: program ended early:" >&2; cat "$dir/stderr.txt" >&2; exit 1; }
        sleep 0.001
    done
    now=$(date +%s%N)
    times+=($(( (now - start) / 1000 )))
    sleep "$idle"
    rss+=($(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"))
    hwm+=($(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"))
    kill -TERM "$pid"
    code=0
    wait "$pid" || code=$?
    [ "$code" = 0 ] || { echo "run $i: exit code $code after SIGTERM" >&2; exit 1; }
done

printf 'runs: %d\n' "$runs"
printf 'time to listening socket: median %s ms (min %s, max %s)\n' \
    "$(printf '%s\n' "${times[@]}" | median | awk '{ printf "%.1f", $1 / 1000 }')" \
    "$(printf '%s\n' "${times[@]}" | sort -n | head -1 | awk '{ printf "%.1f", $1 / 1000 }')" \
    "$(printf '%s\n' "${times[@]}" | sort -n | tail -1 | awk '{ printf "%.1f", $1 / 1000 }')"
printf 'idle memory (VmRSS): median %s KiB, max %s KiB\n' \
    "$(printf '%s\n' "${rss[@]}" | median)" "$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)"
printf 'peak memory (VmHWM): max %s KiB\n' "$(printf '%s\n' "${hwm[@]}" | sort -n | tail -1)"
