#!/usr/bin/env bash
# A bounded soak of one release `lumiview` under hostile peers on 127.0.0.1 (soak-client.py beside
# this script): silent and certificate-rejecting handshakes, trickling and many connections,
# pipelining without reading, a pairing sender that hangs up, malformed and hostile hello bodies,
# a fingerprint claimed in upper case and old TLS 1.2 suites, one line per case. Then GET info
# latency (goal: each <= 50 ms) and the program's memory against its start (goal: within 10 MiB).
# Prints a summary with PASS or FAIL and exits non-zero on FAIL; takes two to three minutes.
# Usage: bench/net/run-soak.sh [release build dir]   (default build/release)
# SOAK_CASES="2 4 5" runs only those cases (numbered as the issue that asked for them).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
program=$build/host/lumiview
[ -x "$program" ] || { echo "build $program first (release preset)"; exit 1; }

tmp=$(mktemp -d)
program_pid=
client_pid=
cleanup() {
  for p in $client_pid $program_pid; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
# The server's own connection limits, so the trickling cases wait no longer than they must.
limit_ms() {
  local value
  value=$(sed -n "s/.* $1 = \([0-9]*\);.*/\1/p" "$root/app/net/server/ServerLimits.h" | head -n1)
  echo "${value:-$2}"
}

# Three peer devices, each with its own self-signed client certificate.
for device in device-a device-b device-c; do
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/$device-key.pem" -out "$tmp/$device.pem" \
    -subj "/CN=$device" -days 1 2>/dev/null
done

# The program's own data and settings folders; discovery off, so it sends nothing on the machine's
# networks (no multicast, no mDNS, no address scans); its server on a free port.
port=$(free_port)
home=$tmp/home
mkdir -p "$home/data/Vistaro/Vistaro" "$home/config"
cat > "$home/data/Vistaro/Vistaro/preferences.json" <<JSON
{"vistaro.port": $port, "vistaro.multicast_scan": false, "vistaro.mdns_scan": false,
 "vistaro.full_net_scan": false}
JSON

HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home \
  QT_QPA_PLATFORM=offscreen VISTARO_AUTOMATION_SOCKET=$tmp/automation.sock \
  "$program" > "$tmp/program.log" 2>&1 &
program_pid=$!

for _ in $(seq 600); do
  grep -qF "Server started. (Port: $port" "$tmp/program.log" && break
  if ! kill -0 "$program_pid" 2>/dev/null; then
    cat "$tmp/program.log"; echo "FAIL: the program ended at start"; exit 1
  fi
  sleep 0.1
done
grep -qF "Server started. (Port: $port" "$tmp/program.log" || { echo "FAIL: no server within 60 s"; exit 1; }
echo "lumiview $program_pid serving on 127.0.0.1:$port"

status=0
python3 "$root/bench/net/soak-client.py" --port "$port" --pid "$program_pid" \
  --automation "$tmp/automation.sock" --certs "$tmp" --log "$tmp/program.log" --dead-port "$(free_port)" \
  --idle-ms "$(limit_ms idleTimeout 30000)" --body-idle-ms "$(limit_ms bodyIdleTimeout 30000)" \
  ${SOAK_CASES:+--cases "$SOAK_CASES"} &
client_pid=$!
wait "$client_pid" || status=$?
client_pid=

if ! kill -0 "$program_pid" 2>/dev/null; then
  code=0
  wait "$program_pid" || code=$?
  program_pid=
  tail -n 20 "$tmp/program.log"
  echo "FAIL: the program ended during the run (exit status $code)"
  exit 1
fi
# The program ends as the system asks it to.
kill -TERM "$program_pid"
for _ in $(seq 300); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "FAIL: the program did not end within 30 s of SIGTERM"
  exit 1
fi
code=0
wait "$program_pid" || code=$?
program_pid=
echo "program ended with exit code $code"
[ "$code" -eq 0 ] || status=1
if grep -aq "CRITICAL" "$tmp/program.log"; then
  echo "the program logged critical lines:"; grep -a "CRITICAL" "$tmp/program.log" | head -n 5
fi
exit "$status"
