#!/usr/bin/env bash
# REST API throughput, by hand: POST /send with a verified token (the gateway is not logged in to
# WhatsApp, so this is the 403 path), and GetToken, against nginx answering a fixed reply of the
# same size, all measured in the same run with wrk at 64 connections. Then the cost of metrics:
# the same POST /send against a second gateway started with --no-metrics, both measured twice,
# alternating, and the ratio of the means.
#   bench/rest_api.sh [seconds]   (build first: make build)
set -euo pipefail
seconds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$root/build/app/revivari-zirizavu
work=$(mktemp -d /tmp/rest_api_bench.XXXXXX)
gateway_pid= plain_pid= nginx_pid=
cleanup() {
  [[ -n $gateway_pid ]] && kill "$gateway_pid" 2>/dev/null && wait "$gateway_pid" 2>/dev/null
  [[ -n $plain_pid ]] && kill "$plain_pid" 2>/dev/null && wait "$plain_pid" 2>/dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null
  sleep 0.3; rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

start_gateway() { # folder port [options...]: starts a gateway in the background
  local dir=$work/$1 port=$2; shift 2
  mkdir -p "$dir" "$work/xdg"
  printf '[Configuracao Server]\nServer Port=%s\n' "$port" > "$dir/Config.ini"
  XDG_CONFIG_HOME=$work/xdg "$exe" --headless --app-dir "$dir" "$@" 2>"$dir.log" &
}
wait_for() { for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return; sleep 0.1; done; }
token_of() { curl -s "http://127.0.0.1:$1/GetToken?$login" | sed 's/.*"token":"\([^"]*\)".*/\1/'; }

login="usuario=mvffg&senha=Mwp1406937"
port=$(free_port)
start_gateway app "$port"
gateway_pid=$!
pport=$(free_port)
start_gateway plain "$pport" --no-metrics
plain_pid=$!
wait_for "$port"
wait_for "$pport"
token=$(token_of "$port")
body=$(curl -s -X POST "http://127.0.0.1:$port/send" -H "Authorization: Bearer $token" \
  -d destinatario=11912345678 -d mensagem=ola)
status=$(curl -s -o /dev/null -w '%{http_code}' -X POST "http://127.0.0.1:$port/send" \
  -H "Authorization: Bearer $token" -d destinatario=11912345678 -d mensagem=ola)
[[ $status == 403 ]] || { echo "unexpected status $status"; exit 1; }

# nginx: the same reply body, fixed.
nport=$(free_port)
printf '%s' "$body" > "$work/reply.json"
cat > "$work/nginx.conf" <<CONF
daemon off; worker_processes 2; pid $work/nginx.pid; error_log $work/nginx.err;
events { worker_connections 1024; }
http { access_log off; client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work;
  server { listen 127.0.0.1:$nport; location / { default_type application/json;
    alias $work/reply.json; } } }
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
sleep 0.5

cat > "$work/send.lua" <<LUA
wrk.method = "POST"
wrk.body = "destinatario=11912345678&mensagem=ola"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Authorization"] = "Bearer $token"
LUA
run() { # name url [script]
  local out
  out=$(wrk -t2 -c64 -d"${seconds}s" --latency ${3:+-s "$3"} "$2")
  local rps p99
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  printf '%-28s %10s req/s   p99 %s\n' "$1" "$rps" "$p99" >&2
  echo "$rps"
}
echo "wrk, 2 threads, 64 connections, ${seconds}s each; reply body ${#body} bytes" >&2
nginx_send=$(run "nginx fixed reply (POST)" "http://127.0.0.1:$nport/send" "$work/send.lua")
send=$(run "POST /send, token, 403" "http://127.0.0.1:$port/send" "$work/send.lua")
nginx_get=$(run "nginx fixed reply (GET)" "http://127.0.0.1:$nport/GetToken?$login")
gettoken=$(run "GET /GetToken" "http://127.0.0.1:$port/GetToken?$login")
awk -v a="$send" -v b="$nginx_send" -v c="$gettoken" -v d="$nginx_get" 'BEGIN {
  printf "send 403 path / nginx: %.2f (goal >= 0.5)\nGetToken: %.0f/s (goal >= 10000), / nginx %.2f\n", a/b, c, c/d }'

# The cost of metrics: the same send against the gateway without them, alternating.
[[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$pport/metrics") == 404 ]] ||
  { echo "--no-metrics still serves /metrics"; exit 1; }
ptoken=$(token_of "$pport")
sed "s/Bearer $token/Bearer $ptoken/" "$work/send.lua" > "$work/plain.lua"
on1=$(run "POST /send, metrics on" "http://127.0.0.1:$port/send" "$work/send.lua")
off1=$(run "POST /send, --no-metrics" "http://127.0.0.1:$pport/send" "$work/plain.lua")
on2=$(run "POST /send, metrics on" "http://127.0.0.1:$port/send" "$work/send.lua")
off2=$(run "POST /send, --no-metrics" "http://127.0.0.1:$pport/send" "$work/plain.lua")
counted=$(curl -s "http://127.0.0.1:$port/metrics" |
  awk '/^rz_http_requests_total\{route="\/send",code="403"\}/ {print $2}')
awk -v a="$on1" -v b="$on2" -v c="$off1" -v d="$off2" -v n="$counted" 'BEGIN {
  on = (a + b) / 2; off = (c + d) / 2
  printf "send with metrics %.0f/s, without %.0f/s: ratio on/off %.3f (%d sends counted)\n", on, off, on / off, n }'
