#!/usr/bin/env bash
# Restart time after a logout: from the restart call to the new process's listening socket.
# Usage: bench/app/restart.sh [runs]   (default 5; needs a build: make build)
# Drives the restart test probe (build/tests/restart_probe: the app layer and HTTP host with a
# /probe/restart route that runs ReiniciarAplicacao); no WhatsApp login, so the time is the
# restart's own (script, orderly exit, profile deletion, start-up), without the logout that
# precedes it. Also prints the start-up time of the same program for the ratio.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
probe=${RZ_PROBE:-$root/build/tests/restart_probe}
runs=${1:-5}
[ -x "$probe" ] || { echo "no probe at $probe (run make build)" >&2; exit 1; }

work=$(mktemp -d)
successors=()
cleanup() {
    for p in "${successors[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
    for p in "${successors[@]}"; do
        for _ in $(seq 1 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    done
    rm -rf "$work"
}
trap cleanup EXIT

state() { curl -s --max-time 2 "http://127.0.0.1:$1/probe/state" 2>/dev/null || true; }
pid_of() { sed -n 's/.*"pid":\([0-9]*\).*/\1/p'; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

starts=() restarts=()
for i in $(seq 1 "$runs"); do
    dir="$work/run$i"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    mkdir -p "$dir"
    printf '[Configuracao Server]\r\nServer Port=%s\r\n' "$port" > "$dir/Config.ini"
    t0=$(now_us)
    env -u INVOCATION_ID "$probe" --headless --app-dir "$dir" 2> "$dir/stderr.txt" &
    old=$!
    until [ -n "$(state "$port")" ]; do
        kill -0 "$old" 2>/dev/null || { echo "run $i: probe ended early" >&2; cat "$dir/stderr.txt" >&2; exit 1; }
        sleep 0.01
    done
    starts+=($(( $(now_us) - t0 )))
    t1=$(now_us)
    curl -s --max-time 30 -X POST "http://127.0.0.1:$port/probe/restart" > /dev/null
    new=""
    until [ -n "$new" ] && [ "$new" != "$old" ]; do
        new=$(state "$port" | pid_of)
        [ $(( $(now_us) - t1 )) -lt 60000000 ] || { echo "run $i: no new process" >&2; cat "$dir/reiniciar.log" >&2; exit 1; }
        sleep 0.01
    done
    restarts+=($(( $(now_us) - t1 )))
    successors+=("$new")
    wait "$old" || true
done

ms() { awk '{ printf "%.1f", $1 / 1000 }'; }
s=$(printf '%s\n' "${starts[@]}" | median)
r=$(printf '%s\n' "${restarts[@]}" | median)
printf 'runs: %d\n' "$runs"
printf 'start-up to listening: median %s ms\n' "$(echo "$s" | ms)"
printf 'restart call to new listening socket: median %s ms (min %s, max %s)\n' "$(echo "$r" | ms)" \
    "$(printf '%s\n' "${restarts[@]}" | sort -n | head -1 | ms)" \
    "$(printf '%s\n' "${restarts[@]}" | sort -n | tail -1 | ms)"
printf 'restart / start-up: %.1f\n' "$(awk -v r="$r" -v s="$s" 'BEGIN { print r / s }')"
