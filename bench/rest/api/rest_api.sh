#!/usr/bin/env bash
# REST API throughput, by hand, each figure against nginx answering a fixed reply of the same
# status and bytes, all in the same run with wrk (2 threads, 64 connections):
#   - POST /send with a verified token while the gateway is not logged in to WhatsApp (403 path);
#   - POST /send with a verified token on a gateway logged in to the page simulator (the demo
#     program, build/tests/demo --logged-in --print-env): real text sends. The reply only says
#     the engine took the message; each send then waits its random delay below Config.AutoDelay
#     (1000 ms) and goes through the UI thread to the page, so the script also counts the sends
#     that reached the simulator's page and how long they took to drain;
#     A paced run (PACED_RATE sends per second, default 200) comes first: what the page keeps
#     up with while the account stays logged in;
#   - GetToken per second.
# Each figure is the median of REPEAT pairs (default 3), nginx then the gateway, so that drifts of
# the machine between runs fall on both sides of a ratio.
#   [REPEAT=n] [PACED_RATE=n] bench/rest/api/rest_api.sh [seconds]   (build first: make build)
set -euo pipefail
seconds=${1:-10}
root=$(cd "$(dirname "$0")/../../.." && pwd)
exe=$root/build/app/revivari-zirizavu
demo=$root/build/tests/demo
[[ -x $exe && -x $demo ]] || { echo "build first: make build" >&2; exit 1; }
work=$(mktemp -d /tmp/rest_api_bench.XXXXXX)
gateway_pid= nginx_pid= demo_in=
cleanup() {
  [[ -n $gateway_pid ]] && kill "$gateway_pid" 2>/dev/null && wait "$gateway_pid" 2>/dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  # The demo stops its gateway, browser and simulator when its input closes.
  [[ -n $demo_in ]] && exec {demo_in}>&- && wait "$DEMO_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
login="usuario=mvffg&senha=Mwp1406937"

# The gateway that is not logged in.
port=$(free_port)
mkdir -p "$work/app" "$work/xdg"
printf '[Configuracao Server]\nServer Port=%s\n' "$port" > "$work/app/Config.ini"
XDG_CONFIG_HOME=$work/xdg "$exe" --headless --app-dir "$work/app" 2>"$work/gateway.log" &
gateway_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
token=$(curl -s "http://127.0.0.1:$port/GetToken?$login" | sed 's/.*"token":"\([^"]*\)".*/\1/')

# The logged-in gateway of the demo program: NAME=value lines until READY=1.
coproc DEMO { "$demo" --app "$exe" --logged-in --print-env 2>"$work/demo.log"; }
demo_in=${DEMO[1]}
demo_out=${DEMO[0]}
while read -r -u "$demo_out" line; do
  case $line in
    GATEWAY_PORT=*) lport=${line#*=} ;;
    TOKEN=*) ltoken=${line#*=} ;;
    READY=1) break ;;
  esac
done
[[ -n ${lport:-} ]] || { echo "the demo did not log in:"; cat "$work/demo.log"; exit 1; }
page_sends() { # sendMessageToID calls the page has received so far
  echo calls >&"$demo_in"
  local reply
  while read -r -u "$demo_out" reply; do [[ $reply == calls:* ]] && break; done
  sed -n 's/.*sendMessageToID \([0-9]*\).*/\1/p' <<<"$reply" | grep . || echo 0
}

form="destinatario=11912345678&mensagem=ola"
reply() { # port token file: the reply to one send, stored; prints its status
  curl -s -o "$3" -w '%{http_code}' -X POST "http://127.0.0.1:$1/send" \
    -H "Authorization: Bearer $2" --data "$form"
}
[[ $(reply "$port" "$token" "$work/send403.json") == 403 ]] || { echo "send: not 403"; exit 1; }
[[ $(reply "$lport" "$ltoken" "$work/send200.json") == 200 ]] || { echo "send: not 200"; exit 1; }
curl -s -o "$work/token.json" "http://127.0.0.1:$port/GetToken?$login"

# nginx: the same replies, fixed (same status, same bytes).
fixed() { # path status body-file
  printf 'location = %s { default_type "application/json; charset=utf-8"; return %s "%s"; }\n' \
    "$1" "$2" "$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$3")"
}
nport=$(free_port)
cat > "$work/nginx.conf" <<CONF
daemon off; worker_processes 2; pid $work/nginx.pid; error_log $work/nginx.err;
$([ "$(id -u)" = 0 ] && echo "user root;")
events { worker_connections 1024; }
http { access_log off; client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work; keepalive_requests 1000000;
  server { listen 127.0.0.1:$nport;
    $(fixed /send403 403 "$work/send403.json")
    $(fixed /send200 200 "$work/send200.json")
    $(fixed /GetToken 200 "$work/token.json")
  } }
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$nport/GetToken" && break; sleep 0.1; done

lua() { # file token
  cat > "$1" <<LUA
wrk.method = "POST"
wrk.body = "$form"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Authorization"] = "Bearer $2"
LUA
}
lua "$work/send.lua" "$token"
lua "$work/lsend.lua" "$ltoken"
# Logged in, the sends go to 1,000 chats in turn: one chat's sends are paced one random delay
# apart (the per-chat order), so a single chat would drain at about two sends a second.
cat >> "$work/lsend.lua" <<'LUA'
local n = 0
request = function()
  n = n + 1
  return wrk.format(nil, nil, nil, "destinatario=" .. (11900000000 + n % 1000) .. "&mensagem=ola")
end
LUA
run() { # name url [script]: prints "rps p99 requests non2xx" on stdout, a line on stderr
  local out
  out=$(wrk -t2 -c64 -d"${seconds}s" --latency ${3:+-s "$3"} "$2")
  local rps p99 requests non2xx
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  printf '%-34s %10s req/s   p99 %-8s %s replies, %s not 2xx\n' "$1" "$rps" "$p99" \
    "$requests" "${non2xx:-0}" >&2
  echo "$rps $p99 $requests ${non2xx:-0}"
}
repeat=${REPEAT:-3}
echo "wrk, 2 threads, 64 connections, ${seconds}s each; each pair (nginx, then the gateway) $repeat times" >&2
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
ratios() { # name nginx-path gateway-port gateway-path script: prints "median-ratio median-rps median-p99-ms accepted refused"
  local i ng rps p99 requests bad r="" g="" p="" acc=0 ref=0
  for ((i = 1; i <= repeat; i++)); do
    read -r ng _ < <(run "nginx, $1" "http://127.0.0.1:$nport$2" "$5")
    read -r rps p99 requests bad < <(run "gateway, $1" "http://127.0.0.1:$3$4" "$5")
    r+=" $(awk -v a="$rps" -v b="$ng" 'BEGIN {print a / b}')"
    g+=" $rps"
    p+=" $(awk -v v="$p99" 'BEGIN { if (v ~ /us$/) print v / 1000; else if (v ~ /ms$/) print v + 0; else print v * 1000 }')"
    acc=$((acc + requests - bad)); ref=$((ref + bad))
  done
  echo "$(median <<<"$r") $(median <<<"$g") $(median <<<"$p") $acc $ref"
}
read -r r403 g403 p403 _ < <(ratios "POST /send 403" /send403 "$port" /send "$work/send.lua")
read -r rget gget pget _ < <(ratios "GetToken" "/GetToken?$login" "$port" "/GetToken?$login" "")
# Logged in: a paced run first (PACED_RATE sends/s over all connections: what the page keeps up
# with), then the full-speed pairs. After each, the sends that reached the page once the count
# stops moving (each waits its random delay first).
drain() { # before accepted: prints "reached seconds-since-start"
  local last=-1 reached=0 still=0 start=$3
  for _ in $(seq 600); do
    reached=$(( $(page_sends) - $1 ))
    (( reached == last )) && still=$((still + 1)) || still=0
    (( still >= 3 || reached >= $2 )) && break
    last=$reached
    sleep 1
  done
  echo "$reached $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')"
}
paced=${PACED_RATE:-200}
lua "$work/paced.lua" "$ltoken"
printf 'delay = function() return %d end\n' $((64000 / paced)) >> "$work/paced.lua"
before=$(page_sends); start=$(date +%s.%N)
read -r _ _ prequests pbad < <(run "gateway, logged in, ~$paced/s" "http://127.0.0.1:$lport/send" "$work/paced.lua")
pacc=$((prequests - pbad))
read -r preached ptime < <(drain "$before" "$pacc" "$start")
before=$(page_sends); start=$(date +%s.%N)
read -r rli gli pli acc bad < <(ratios "POST /send logged in" /send200 "$lport" /send "$work/lsend.lua")
read -r reached elapsed < <(drain "$before" "$acc" "$start")
# Still logged in after the burst? (A send refused as not logged in is a 403 above.)
health=$(curl -s "http://127.0.0.1:$lport/health")
awk -v r403="$r403" -v g403="$g403" -v p403="$p403" -v rget="$rget" -v gget="$gget" \
    -v rli="$rli" -v gli="$gli" -v pli="$pli" -v acc="$acc" -v bad="$bad" -v r="$reached" \
    -v t="$elapsed" -v pr="$paced" -v pacc="$pacc" -v pbad="$pbad" -v preached="$preached" \
    -v ptime="$ptime" 'BEGIN {
  print "medians of the pairs:"
  printf "send 403 path: %.0f/s, p99 %.2f ms, / nginx %.2f (goal >= 0.5)\n", g403, p403, r403
  printf "send logged in: %.0f/s, p99 %.2f ms, / nginx %.2f (goal >= 0.5)\n", gli, pli, rli
  printf "  full speed: %d sends accepted, %d refused; %d reached the page within %.1f s of the first run start\n", acc, bad, r, t
  printf "  paced at %d/s: %d accepted, %d refused; %d reached the page within %.1f s\n", pr, pacc, pbad, preached, ptime
  printf "GetToken: %.0f/s (goal >= 10000), / nginx %.2f\n", gget, rget }'
echo "logged-in gateway after the run: $health"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
