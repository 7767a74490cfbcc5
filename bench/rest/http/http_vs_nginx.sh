#!/usr/bin/env bash
# Requests per second and p99 latency of the gateway against nginx, measured in the same run
# on the same machine, and their ratios.
#
# Usage: bench/rest/http/http_vs_nginx.sh            (needs a build: make build; nginx and wrk installed)
#
# Cases (each: wrk against nginx, then against the gateway, REPEAT times):
#   file  GET of a small file from "www"     vs  nginx serving the same file
#   404   GET of an unknown path (envelope)  vs  nginx returning the same body as a fixed reply
#   custom (only when BENCH_PATH is set): BENCH_METHOD (GET) BENCH_PATH with the body of the
#         file BENCH_BODY_FILE and the header lines of BENCH_HEADERS ("Name: value", one a
#         line), vs nginx returning the gateway's own reply to that request as a fixed reply.
# Environment: DURATION (s, default 10), REPEAT (3), THREADS (2), CONNECTIONS (64),
#   FILE_BYTES (1024), BENCH_CONFIG (a file appended to the gateway's "Config.ini", e.g. a
#   token login), RZ_EXE (the program, default build/app/revivari-zirizavu).
# Both servers run on this machine with two workers each; wrk takes the remaining CPU. Other
# load on the machine moves both figures: read the ratios, and the load printed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
exe=${RZ_EXE:-$root/build/app/revivari-zirizavu}
duration=${DURATION:-10}
repeat=${REPEAT:-3}
threads=${THREADS:-2}
connections=${CONNECTIONS:-64}
file_bytes=${FILE_BYTES:-1024}
[ -x "$exe" ] || { echo "no program at $exe (run make build)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
nginx_exe=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_exe" ] || { echo "nginx is not installed" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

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
wait_listening() {
    for _ in $(seq 1 200); do listening "$1" && return; sleep 0.05; done
    echo "nothing listens on port $1" >&2
    exit 1
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The gateway in a fresh application folder.
app="$work/app"
mkdir -p "$app/www"
head -c "$file_bytes" /dev/urandom | base64 -w 76 | head -c "$file_bytes" > "$app/www/bench.txt"
gw_port=$(free_port)
printf '[Configuracao Server]\r\nServer Port=%s\r\n' "$gw_port" > "$app/Config.ini"
[ -n "${BENCH_CONFIG:-}" ] && cat "$BENCH_CONFIG" >> "$app/Config.ini"
"$exe" --headless --app-dir "$app" 2>"$work/gateway.log" &
pids+=($!)
wait_listening "$gw_port"

# The custom request as curl arguments and as a wrk script.
method=${BENCH_METHOD:-GET}
curl_args=(-s -X "$method")
lua="$work/custom.lua"
printf 'wrk.method = "%s"\n' "$method" > "$lua"
if [ -n "${BENCH_BODY_FILE:-}" ]; then
    curl_args+=(--data-binary "@$BENCH_BODY_FILE")
    printf 'local f = io.open("%s", "rb")\nwrk.body = f:read("*a")\nf:close()\n' "$BENCH_BODY_FILE" >> "$lua"
fi
if [ -n "${BENCH_HEADERS:-}" ]; then
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        curl_args+=(-H "$line")
        name=${line%%:*}
        value=${line#*:}
        value=${value# }
        printf 'wrk.headers["%s"] = "%s"\n' "$name" "${value//\"/\\\"}" >> "$lua"
    done <<< "$BENCH_HEADERS"
fi

# nginx answers the gateway's own replies as fixed replies: same status, same bytes.
fixed_location() { # name status body-file
    local body
    body=$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$3")
    printf '        location = /%s { default_type "application/json; charset=utf-8"; return %s "%s"; }\n' "$1" "$2" "$body"
}
curl -s -o "$work/404.json" -w '%{http_code}' "http://127.0.0.1:$gw_port/nao-existe" > "$work/404.status"
locations=$(fixed_location fixed404 "$(cat "$work/404.status")" "$work/404.json")
if [ -n "${BENCH_PATH:-}" ]; then
    curl "${curl_args[@]}" -o "$work/custom.json" -w '%{http_code}' \
        "http://127.0.0.1:$gw_port$BENCH_PATH" > "$work/custom.status"
    locations+=$'\n'$(fixed_location fixedcustom "$(cat "$work/custom.status")" "$work/custom.json")
    echo "custom: $method $BENCH_PATH answers $(cat "$work/custom.status"), $(wc -c < "$work/custom.json") bytes"
fi

ng_port=$(free_port)
mkdir -p "$work/nginx"
run_as=""
[ "$(id -u)" = 0 ] && run_as="user root;" # the workers must read the private work folder
cat > "$work/nginx.conf" <<EOF
$run_as
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    keepalive_requests 1000000;
    default_type text/plain;
    server {
        listen 127.0.0.1:$ng_port;
        root $app/www;
$locations
    }
}
EOF
"$nginx_exe" -p "$work/nginx" -c "$work/nginx.conf" 2>>"$work/nginx/error.log" &
pids+=($!)
wait_listening "$ng_port"

# Requests per second and p99 (ms) of one wrk run: "rps p99".
run_wrk() { # url [script]
    local out p99
    out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" --latency ${2:+-s "$2"} "$1")
    p99=$(awk '$1 == "99%" { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) } else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 } print v }' <<< "$out")
    echo "$(awk '/^Requests\/sec:/ { print $2 }' <<< "$out") ${p99:-0}"
}

cases=("file /bench.txt /bench.txt" "404 /nao-existe /fixed404")
[ -n "${BENCH_PATH:-}" ] && cases+=("custom $BENCH_PATH /fixedcustom")
printf '%-7s %5s %12s %12s %7s %10s %10s\n' case round nginx_rps gateway_rps ratio nginx_p99 gw_p99
for entry in "${cases[@]}"; do
    read -r name gw_path ng_path <<< "$entry"
    script=""
    [ "$name" = custom ] && script="$lua"
    for round in $(seq 1 "$repeat"); do
        read -r ng_rps ng_p99 <<< "$(run_wrk "http://127.0.0.1:$ng_port$ng_path")"
        read -r gw_rps gw_p99 <<< "$(run_wrk "http://127.0.0.1:$gw_port$gw_path" "$script")"
        ratio=$(awk -v a="$gw_rps" -v b="$ng_rps" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
        echo "$ratio" >> "$work/ratios.$name"
        printf '%-7s %5s %12s %12s %7s %10s %10s\n' "$name" "$round" "$ng_rps" "$gw_rps" "$ratio" "$ng_p99" "$gw_p99"
    done
    echo "$name: median ratio gateway/nginx $(median < "$work/ratios.$name")"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
