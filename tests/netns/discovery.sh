#!/usr/bin/env bash
# Discovery between installations in network namespaces. Builds a hub namespace holding a bridge and
# three node namespaces joined to it by veth pairs (10.77.0.1-3/24, an address range that exists only
# inside these namespaces), runs one installation per node (the discovery probe: the real state
# container, server, nearby list, scans, multicast and mDNS) and checks what their nearby lists show:
#   - a subnet scan alone (multicast and mDNS off): A's scan lists B, B's scan lists A;
#   - multicast alone: B lists A within 2 s of A's start and A lists B; A's exit announcement removes it
#     from B at once; the real program, ended by SIGTERM, sends its exit announcement and exits 0;
#   - mDNS alone (each node with its own avahi-daemon and D-Bus): B lists A within 5 s of A's start,
#     avahi-browse in B shows A with TXT v, fp and ip4, C advertising A's name moves to Avahi's
#     alternative name, C comes back after a host rename, and B drops C once C's service is gone.
# Everything is removed on exit, also after a failure. Exits 77 (skipped) without root or `ip netns`.
#
# Usage: discovery.sh <discovery probe program> <program>
set -euo pipefail

probe=${1:?usage: discovery.sh <discovery probe program> <program>}
program=${2:?usage: discovery.sh <discovery probe program> <program>}
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: network namespaces need root"
    exit 77
fi
if ! command -v ip >/dev/null || ! ip netns list >/dev/null 2>&1; then
    echo "SKIP: ip netns is not available"
    exit 77
fi

tag="vd$$"
hub="$tag-hub"
work=$(mktemp -d /tmp/vistaro-netns.XXXXXX)
pids=()
nodes=(a b c)
runs=0

cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    for node in "${nodes[@]}"; do
        ip netns del "$tag-$node" 2>/dev/null || true
    done
    ip netns del "$hub" 2>/dev/null || true
    if [ "$status" -ne 0 ]; then
        for file in "$work"/*.out "$work"/*.log; do
            [ -e "$file" ] || continue
            echo "----- $(basename "$file")"
            cat "$file"
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_for <file> <fixed text> <limit ms> [since ms]: waits until the file holds the text; prints the time
# taken since `since` (default: now).
wait_for() {
    local file=$1 text=$2 limit=$3 since=${4:-$(now_ms)}
    while ! grep -qF -- "$text" "$file" 2>/dev/null; do
        if [ $(($(now_ms) - since)) -gt "$limit" ]; then
            fail "no \"$text\" in $(basename "$file") within $limit ms"
        fi
        sleep 0.02
    done
    echo $(($(now_ms) - since))
}

# in_node <node> <command...>: runs the command in the node's namespace, with the node's own D-Bus and
# data folders.
in_node() {
    local node=$1
    shift
    ip netns exec "$tag-$node" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/$node.bus" \
        XDG_DATA_HOME="$work/$node/data" XDG_CONFIG_HOME="$work/$node/config" "$@"
}

# spawn <output file> <node> <command...>: in_node in the background; the command itself gets the
# process id that is remembered, so that stopping it reaches the command and nothing is left behind.
spawn() {
    local output=$1
    shift
    (
        node=$1
        shift
        exec ip netns exec "$tag-$node" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/$node.bus" \
            XDG_DATA_HOME="$work/$node/data" XDG_CONFIG_HOME="$work/$node/config" "$@" >"$output" 2>&1
    ) &
    spawned=$!
    pids+=("$spawned")
}

# start_probe <node> <name> <multicast on|off> <mdns on|off> [probe options...]: a fresh installation
# (own data folder, new identity) in the node; its output goes to <node>.out.
start_probe() {
    local node=$1 name=$2 multicast=$3 mdns=$4
    shift 4
    runs=$((runs + 1))
    spawn "$work/$node.out" "$node" "$probe" --data "$work/$node/run$runs" --port 41291 --name "$name" \
        --multicast "$multicast" --mdns "$mdns" "$@"
    eval "probe_$node=$spawned"
}

stop_probe() {
    local pid
    eval "pid=\$probe_$1"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
}

signal_probe() {
    local pid
    eval "pid=\$probe_$2"
    kill "-$1" "$pid"
}

# started_at <node>: waits for the probe's STARTING line and prints the time it was seen.
started_at() {
    wait_for "$work/$1.out" STARTING 20000 >/dev/null
    now_ms
}

# fingerprint_of <node>: waits until the probe runs and prints its fingerprint.
fingerprint_of() {
    wait_for "$work/$1.out" READY 20000 >/dev/null
    sed -n 's/^READY //p' "$work/$1.out" | head -n 1
}

# no_lines <node> <fixed text>: fails when the probe's output holds the text.
no_lines() {
    if grep -qF -- "$2" "$work/$1.out"; then
        fail "$1 printed \"$2\": $(grep -F -- "$2" "$work/$1.out" | head -n 3)"
    fi
}

# The network: a bridge in the hub, one veth pair per node.
ip netns add "$hub"
ip -n "$hub" link set lo up
ip -n "$hub" link add br0 type bridge mcast_snooping 0
ip -n "$hub" link set br0 up
index=1
for node in "${nodes[@]}"; do
    ns="$tag-$node"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$hub" link add "port-$node" type veth peer name eth0 netns "$ns"
    ip -n "$hub" link set "port-$node" master br0 up
    ip -n "$ns" addr add "10.77.0.$index/24" dev eth0
    ip -n "$ns" link set eth0 up
    mkdir -p "$work/$node/data" "$work/$node/config"
    index=$((index + 1))
done

# A subnet scan alone: B waits; A scans its /24 once started, B scans when asked.
start_probe b Bravo off off
fpB=$(fingerprint_of b)
start_probe a Alpha off off --subnet-scan
started=$(started_at a)
fpA=$(fingerprint_of a)
took=$(wait_for "$work/a.out" "LISTED 10.77.0.2 41291 $fpB Bravo" 8000 "$started")
echo "subnet scan: A listed B after $took ms"
asked=$(now_ms)
signal_probe USR1 b
took=$(wait_for "$work/b.out" "LISTED 10.77.0.1 41291 $fpA Alpha" 8000 "$asked")
echo "subnet scan: B listed A $took ms after its scan was asked for"
for node in a b; do
    no_lines "$node" "LOG [UDP]"
    no_lines "$node" "LOG [mDNS]"
done
stop_probe a
stop_probe b

# Multicast alone.
start_probe b Bravo on off
fpB=$(fingerprint_of b)
start_probe a Alpha on off
started=$(started_at a)
fpA=$(fingerprint_of a)
took=$(wait_for "$work/b.out" "LISTED 10.77.0.1 41291 $fpA Alpha" 2000 "$started")
echo "multicast: B listed A $took ms after A started"
took=$(wait_for "$work/a.out" "LISTED 10.77.0.2 41291 $fpB Bravo" 2000 "$started")
echo "multicast: A listed B $took ms after it started (B's hello)"
grep -qF "LOG [UDP] Announcement from 10.77.0.1; TCP endpoint 10.77.0.1:41291" "$work/b.out" ||
    fail "B did not log A's announcement"
wait_for "$work/a.out" "LOG [UDP] Announcement to 224.0.0.192:41291; TCP endpoint 41291 via eth0" 2000 >/dev/null
# The start-up burst: three passes reach B.
limit=$(($(now_ms) + 2000))
until [ "$(grep -cF "LOG [UDP] Announcement from 10.77.0.1;" "$work/b.out")" -ge 3 ]; do
    [ "$(now_ms)" -lt "$limit" ] || fail "B received fewer than 3 announcements from A"
    sleep 0.02
done
for node in a b; do
    no_lines "$node" "LOG [mDNS]"
done
stopped=$(now_ms)
stop_probe a
took=$(wait_for "$work/b.out" "UNLISTED 10.77.0.1 $fpA" 1000 "$stopped")
echo "multicast: A's exit announcement removed it from B after $took ms"
grep -qF "LOG [UDP] Exit announcement from 10.77.0.1" "$work/b.out" || fail "B did not log the exit"

# The real program in A's place, with multicast on: SIGTERM runs its shutdown, which announces the exit.
home="$work/a/program"
mkdir -p "$home/data/Vistaro/Vistaro"
chmod 700 "$home"
echo '{"vistaro.port": 41291, "vistaro.multicast_scan": true, "vistaro.mdns_scan": false}' \
    >"$home/data/Vistaro/Vistaro/preferences.json"
listed_before=$(grep -c "^LISTED 10\.77\.0\.1 41291 " "$work/b.out")
exits_before=$(grep -cF "LOG [UDP] Exit announcement from 10.77.0.1" "$work/b.out")
started=$(now_ms)
spawn "$work/program.log" a env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen "$program"
program_pid=$spawned
until [ "$(grep -c "^LISTED 10\.77\.0\.1 41291 " "$work/b.out")" -gt "$listed_before" ]; do
    [ $(($(now_ms) - started)) -lt 20000 ] || fail "B did not list the program within 20 s"
    sleep 0.02
done
echo "multicast: B listed the program $(($(now_ms) - started)) ms after it started"
wait_for "$work/program.log" "[Init] Start-up tasks done" 30000 >/dev/null
stopped=$(now_ms)
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
took=$(($(now_ms) - stopped))
[ "$status" -eq 0 ] || fail "the program exited with $status after SIGTERM"
echo "multicast: the program exited 0 $took ms after SIGTERM"
limit=$(($(now_ms) + 1000))
until [ "$(grep -cF "LOG [UDP] Exit announcement from 10.77.0.1" "$work/b.out")" -gt "$exits_before" ]; do
    [ "$(now_ms)" -lt "$limit" ] || fail "B did not receive the program's exit announcement"
    sleep 0.02
done
echo "multicast: B received the program's exit announcement"
stop_probe b

# mDNS alone: a private system bus and avahi-daemon per node.
for node in "${nodes[@]}"; do
    cat >"$work/$node.dbus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/$node.bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
    cat >"$work/$node.avahi.conf" <<EOF
[server]
host-name=vistaro-$node
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
EOF
    spawn "$work/$node.dbus.log" "$node" dbus-daemon --config-file="$work/$node.dbus.conf" --nofork --nopidfile
done
for node in "${nodes[@]}"; do
    limit=$(($(now_ms) + 5000))
    until [ -S "$work/$node.bus" ]; do
        [ "$(now_ms)" -lt "$limit" ] || fail "the D-Bus of $node did not start"
        sleep 0.02
    done
    # `ip netns exec` gives the daemon a mount namespace of its own: its run folder stays private.
    spawn "$work/$node.avahi.log" "$node" sh -c "mount -t tmpfs tmpfs /run/avahi-daemon 2>/dev/null ||
        { mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon; } &&
        exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f '$work/$node.avahi.conf'"
done
for node in "${nodes[@]}"; do
    wait_for "$work/$node.avahi.log" "Server startup complete" 10000 >/dev/null
done

start_probe b Bravo off on
fpB=$(fingerprint_of b)
start_probe a Alpha off on
started=$(started_at a)
fpA=$(fingerprint_of a)
took=$(wait_for "$work/b.out" "LISTED 10.77.0.1 41291 $fpA Alpha" 5000 "$started")
echo "mDNS: B listed A $took ms after A started"
took=$(wait_for "$work/a.out" "LISTED 10.77.0.2 41291 $fpB Bravo" 5000 "$started")
echo "mDNS: A listed B $took ms after it started"
# B verifies A's service by its own hello, or finds A listed already (by A's hello).
limit=$(($(now_ms) + 5000))
until grep -qE "^LOG \[mDNS\] (Verified|Using known endpoint) Alpha at 10\.77\.0\.1:41291$" "$work/b.out"; do
    [ "$(now_ms)" -lt "$limit" ] || fail "B did not verify A's service"
    sleep 0.02
done
grep -qF "LOG [mDNS] Advertising \"Alpha\" on _korvel-lumiview._tcp port 41291" "$work/a.out" ||
    fail "A did not log its advertisement"

limit=$(($(now_ms) + 5000))
while :; do
    listing=$(in_node b avahi-browse -rpt _korvel-lumiview._tcp 2>/dev/null || true)
    line=$(grep '^=' <<<"$listing" | grep ';10\.77\.0\.1;41291;' | head -n 1 || true)
    if [[ "$line" == *'"v=V10"'* && "$line" == *"\"fp=$fpA\""* && "$line" == *'"ip4=10.77.0.1"'* ]]; then
        break
    fi
    [ "$(now_ms)" -lt "$limit" ] || fail "avahi-browse in B did not list A with v, fp and ip4: $listing"
    sleep 0.2
done
echo "mDNS: avahi-browse in B lists A: $line"

# A second device with the same name is advertised under Avahi's alternative name, and still found.
start_probe c Alpha off on
fpC=$(fingerprint_of c)
wait_for "$work/c.out" "LOG [mDNS] Advertise name already exists: Alpha" 5000 >/dev/null
wait_for "$work/c.out" "LOG [mDNS] Advertising \"Alpha #2\" on _korvel-lumiview._tcp port 41291" 5000 >/dev/null
wait_for "$work/b.out" "LISTED 10.77.0.3 41291 $fpC Alpha" 5000 >/dev/null
echo "mDNS: C took the name \"Alpha #2\" and B listed it"

# A new host name makes the daemon withdraw every service; C's comes back under the new name.
in_node c avahi-set-host-name vistaro-renamed
limit=$(($(now_ms) + 10000))
while :; do
    listing=$(in_node b avahi-browse -rpt _korvel-lumiview._tcp 2>/dev/null || true)
    line=$(grep '^=' <<<"$listing" | grep ';vistaro-renamed\.local;10\.77\.0\.3;41291;' | head -n 1 || true)
    [[ "$line" == *"\"fp=$fpC\""* ]] && break
    [ "$(now_ms)" -lt "$limit" ] || fail "C was not advertised again after its host name changed: $listing"
    sleep 0.2
done
echo "mDNS: C advertised again after its host name changed: $line"

# C quits: its service goes, B checks C at once and drops it.
stopped=$(now_ms)
stop_probe c
took=$(wait_for "$work/b.out" "UNLISTED 10.77.0.3 $fpC" 5000 "$stopped")
echo "mDNS: B dropped C $took ms after C quit"
for node in a b; do
    no_lines "$node" "LOG [UDP] Announcement"
done
stop_probe a
stop_probe b
echo "PASS"
