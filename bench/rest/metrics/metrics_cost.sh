#!/usr/bin/env bash
# What counting requests costs, by hand: POST /send with a verified token on the 403 path (not
# logged in to WhatsApp), the path of bench/rest/api/rest_api.sh, against two gateways started in the same
# run, one with --no-metrics; measured alternately (on, off, on, off) with wrk (2 threads,
# 64 connections), then the ratio of the means.
#   bench/rest/metrics/metrics_cost.sh [seconds]   (build first: make build)
set -euo pipefail
seconds=${1:-10}
root=$(cd "$(dirname "$0")/../../.." && pwd)
exe=$root/build/app/revivari-zirizavu
[[ -x $exe ]] || { echo "build first: make build" >&2; exit 1; }
work=$(mktemp -d /tmp/metrics_cost_bench.XXXXXX)
on_pid= off_pid=
cleanup() {
  [[ -n $on_pid ]] && kill "$on_pid" 2>/dev/null && wait "$on_pid" 2>/dev/null
  [[ -n $off_pid ]] && kill "$off_pid" 2>/dev/null && wait "$off_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
login="usuario=mvffg&senha=Mwp1406937"
start_gateway() { # folder port [options...]: a gateway in the background
  local dir=$work/$1 port=$2; shift 2
  mkdir -p "$dir" "$work/xdg"
  printf '[Configuracao Server]\nServer Port=%s\n' "$port" > "$dir/Config.ini"
  XDG_CONFIG_HOME=$work/xdg "$exe" --headless --no-terminal-qr --app-dir "$dir" "$@" 2>"$dir.log" &
}
wait_for() { for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return; sleep 0.1; done; }
script_for() { # port file: a wrk script sending with a fresh token of that gateway
  local token
  token=$(curl -s "http://127.0.0.1:$1/GetToken?$login" | sed 's/.*"token":"\([^"]*\)".*/\1/')
  cat > "$2" <<LUA
wrk.method = "POST"
wrk.body = "destinatario=11912345678&mensagem=ola"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Authorization"] = "Bearer $token"
LUA
}
run() { # name port script
  local out rps
  out=$(wrk -t2 -c64 -d"${seconds}s" -s "$3" "http://127.0.0.1:$2/send")
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  printf '%-28s %10s req/s\n' "$1" "$rps" >&2
  echo "$rps"
}

on=$(free_port); start_gateway on "$on"; on_pid=$!
off=$(free_port); start_gateway off "$off" --no-metrics; off_pid=$!
wait_for "$on"; wait_for "$off"
[[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$off/metrics") == 404 ]] ||
  { echo "--no-metrics still serves /metrics" >&2; exit 1; }
script_for "$on" "$work/on.lua"; script_for "$off" "$work/off.lua"
status=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$on/send" \
  -H "$(sed -n 's/.*"Authorization"\] = "\(.*\)"/Authorization: \1/p' "$work/on.lua")" \
  -d destinatario=11912345678 -d mensagem=ola)
[[ $status == 403 ]] || { echo "unexpected status $status" >&2; exit 1; }

echo "wrk, 2 threads, 64 connections, ${seconds}s each; load: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
on1=$(run "POST /send, metrics on" "$on" "$work/on.lua")
off1=$(run "POST /send, --no-metrics" "$off" "$work/off.lua")
on2=$(run "POST /send, metrics on" "$on" "$work/on.lua")
off2=$(run "POST /send, --no-metrics" "$off" "$work/off.lua")
counted=$(curl -s "http://127.0.0.1:$on/metrics" |
  awk '/^rz_http_requests_total\{route="\/send",code="403"\}/ {print $2}')
awk -v a="$on1" -v b="$on2" -v c="$off1" -v d="$off2" -v n="$counted" 'BEGIN {
  on = (a + b) / 2; off = (c + d) / 2
  printf "send with metrics %.0f/s, without %.0f/s: ratio on/off %.3f (%d sends counted)\n", on, off, on / off, n }'
