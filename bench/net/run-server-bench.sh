#!/usr/bin/env bash
# Throughput of our HTTPS server on loopback, side by side with nginx on the same certificate:
#   1. ("get") GET info over keep-alive HTTPS: requests per second and p99 latency (wrk), the two servers in
#      turns, round after round;
#   2. ("upload") one 1 GiB POST streamed into a discarding handler (curl), and the same into nginx;
#      then the server's peak memory after a small, a 1 GiB and a 4 GiB body (flat means streamed).
# Usage: [ROUNDS=5] [PARTS="get upload"] [GET_THREADS=2] [GET_CONNECTIONS=16] [GET_SECONDS=10]
#        bench/net/run-server-bench.sh [release build dir]   (default build/server-release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/server-release}
server_bin=$build/bench/net/bench_net_server
[ -x "$server_bin" ] || { echo "build $server_bin first (release preset)"; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"; }
trap cleanup EXIT

. "$root/bench/net/bench-common.sh"
make_certificate

ours=$(free_port)
"$server_bin" --cert "$tmp/cert.pem" --key "$tmp/key.pem" --port "$ours" > "$tmp/server.out" &
pids+=($!)
server_pid=$!

theirs=$(free_port)
start_nginx "$theirs" "" "
    location /korvel/zentar/info { default_type application/json; return 200 '{\"alias\":\"Bench\"}'; }
    location /korvel/zentar/discard { return 200 'discarded'; }"
for _ in $(seq 50); do grep -q READY "$tmp/server.out" && break; sleep 0.1; done
sleep 0.5

hwm() { awk '/VmHWM/ {print $2}' "/proc/$server_pid/status"; }

rounds=${ROUNDS:-5}
parts=" ${PARTS:-get upload} "
threads=${GET_THREADS:-2}
connections=${GET_CONNECTIONS:-16}
seconds=${GET_SECONDS:-10}

# wrk's latency percentiles come with their unit; in milliseconds.
in_ms() { awk '{ v = $1 + 0; if ($1 ~ /us$/) v /= 1000; else if ($1 ~ /[^m]s$/) v *= 1000; print v }'; }
if [[ $parts == *" get "* ]]; then
  echo "== GET info, keep-alive HTTPS, $threads threads x $connections connections, $seconds s, turn about"
  for round in $(seq "$rounds"); do
    line="round $round:"
    for target in "ours:$ours" "nginx:$theirs"; do
      name=${target%%:*}; port=${target##*:}
      wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "https://127.0.0.1:$port/korvel/zentar/info" > "$tmp/wrk.$name"
      rps=$(awk '/Requests\/sec/ {print $2}' "$tmp/wrk.$name")
      p99=$(awk '$1=="99%" {print $2}' "$tmp/wrk.$name" | in_ms)
      line="$line $name $rps requests/s, p99 $p99 ms;"
    done
    echo "$line load $(cut -d' ' -f1-3 /proc/loadavg)"
  done
fi

curl -ksS -o /dev/null -X POST --data-binary 'small' "https://127.0.0.1:$ours/korvel/zentar/discard"
small_hwm=$(hwm)
[[ $parts == *" upload "* ]] || exit 0

echo "== 1 GiB POST into a discarding handler (curl, streamed from a file)"
truncate -s 1G "$tmp/body"
# A fresh sparse file is slow to read the first time (the page cache fills with zeroed pages): read it
# once here, or the first round would time the file rather than the server.
cat "$tmp/body" > /dev/null
upload() {
  curl -ksS -o /dev/null -X POST -T "$tmp/body" -H 'expect:' -w '%{speed_upload}' "https://127.0.0.1:$1/korvel/zentar/discard"
}
# Alternate the two servers, one round after the other: the machine's other load varies. The first
# round is the first upload our server process sees (wrk above only sent GETs), the one a user waits for.
: > "$tmp/rounds"
for round in $(seq "$rounds"); do
  o=$(upload "$ours"); t=$(upload "$theirs")
  echo "$o $t" >> "$tmp/rounds"
  awk -v a="$o" -v b="$t" -v r="$round" 'BEGIN {
    printf "round %d: ours %.0f MiB/s, nginx %.0f MiB/s, ratio %.2f\n", r, a/1048576, b/1048576, a/b }'
done
ours_median=$(awk '{ print $1 }' "$tmp/rounds" | median)
theirs_median=$(awk '{ print $2 }' "$tmp/rounds" | median)
lowest_ratio=$(awk '{ print $1 / $2 }' "$tmp/rounds" | sort -g | head -1)
awk -v a="$ours_median" -v b="$theirs_median" -v low="$lowest_ratio" 'BEGIN {
  printf "median: ours %.0f MiB/s, nginx %.0f MiB/s, ratio %.2f; lowest round ratio %.2f\n", a/1048576, b/1048576, a/b, low }'
gib_hwm=$(hwm)
truncate -s 4G "$tmp/body4"
curl -ksS -o /dev/null -X POST -T "$tmp/body4" -H 'expect:' "https://127.0.0.1:$ours/korvel/zentar/discard"
echo "server peak memory: ${small_hwm} kB after a small body, ${gib_hwm} kB after 1 GiB, $(hwm) kB after 4 GiB"
