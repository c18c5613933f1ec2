#!/usr/bin/env bash
# Uploads of a capture, side by side with nginx on the same certificate and the same disk:
#   ours:  our sender program (a host's artifact sender: manifest, prepare, the media streamed from the
#          file) into our receiver program (a controller's receive API: admission, the body written,
#          hashed with SHA-256 and flushed to disk by the artifact writer, size, digest and media checks
#          with the host program's probe, the commit into the records store), timed from the hand-off
#          to the verified commit;
#   nginx: curl uploading the same file (PUT), nginx storing the body in a file
#          (client_body_in_file_only on, moved into place by its WebDAV module).
#   floor: what the upload cannot beat, measured in the same round: the disk (the file copied into
#          the same folder with dd and flushed, conv=fdatasync) and one core's SHA-256 (openssl dgst
#          over the file, which the page cache holds); ours is set beside the slower of the two.
# The files are real H.264 MP4s whose mdat is padded to 1 GiB and 4 GiB. Reported: each round's
# throughput and the medians; the receiver's peak memory after the 1 GiB and after the 4 GiB uploads;
# the longest event-loop stall of either of our programs while two 1 GiB uploads run at once.
# Usage: [ROUNDS=3] [SIZES="1g 4g"] [TWO_AT_ONCE=1] bench/captures/run-transfer-bench.sh <release build dir>
#        (SIZES="" runs only the two uploads at once, TWO_AT_ONCE=0 leaves them out)
#        (cmake --preset release -DVISTARO_BENCH=ON && cmake --build build/release
#         --target bench_captures_receiver bench_captures_sender)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: $0 <release build dir>}
receiver_bin=$build/bench/captures/bench_captures_receiver
sender_bin=$build/bench/captures/bench_captures_sender
for bin in "$receiver_bin" "$sender_bin"; do
  [ -x "$bin" ] || { echo "build $bin first (release preset with VISTARO_BENCH=ON)"; exit 1; }
done
rounds=${ROUNDS:-3}
sizes=${SIZES-1g 4g}

# On the disk, not in memory: both servers write there.
tmp=$(mktemp -d "${BENCH_DIR:-/var/tmp}/transfer-bench.XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"; }
trap cleanup EXIT

. "$root/bench/net/bench-common.sh"
make_certificate

# A real clip, encoded as the capture engine records (8-bit 4:2:0, high profile, the engine's encoder
# settings), muxed with the moov last (ftyp, free, mdat, moov) so that its mdat can be grown to the
# size with zeros after the coded frames: the moov's sample offsets stay where they were.
gst-launch-1.0 -q videotestsrc num-buffers=90 ! video/x-raw,format=I420,width=1280,height=720,framerate=30/1 \
  ! x264enc speed-preset=veryfast tune=zerolatency bitrate=4000 key-int-max=60 ! video/x-h264,profile=high \
  ! h264parse ! mp4mux ! filesink location="$tmp/clip.mp4"
pad_mp4() {
  python3 - "$tmp/clip.mp4" "$1" "$2" <<'PY'
import struct, sys
clip, out, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(clip, 'rb').read()
boxes, at = {}, 0
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    boxes[kind] = (at, length)
    at += length
(ftyp_at, ftyp_len), (free_at, free_len) = boxes[b'ftyp'], boxes[b'free']
(mdat_at, mdat_len), (moov_at, moov_len) = boxes[b'mdat'], boxes[b'moov']
assert free_len == 8 and free_at + 8 == mdat_at and mdat_at + mdat_len == moov_at
frames = data[mdat_at + 8:moov_at]
# The 8-byte free box and the mdat's 8-byte header become one 16-byte header with a 64-bit size.
padding = size - (free_at + 16 + len(frames) + moov_len)
with open(out, 'wb') as f:
    f.write(data[:free_at])
    f.write(struct.pack('>I4sQ', 1, b'mdat', 16 + len(frames) + padding))
    f.write(frames)
    f.truncate(f.tell() + padding)
    f.seek(0, 2)
    f.write(data[moov_at:])
PY
  # Read once (hashing it), so that no round pays for filling the page cache from a sparse file.
  sha256sum "$1" | cut -d' ' -f1 > "$1.sha256"
}
sha_of() { cat "$1.sha256"; }
pad_mp4 "$tmp/media-1g.mp4" $((1 << 30))
[[ " $sizes " != *" 4g "* ]] || pad_mp4 "$tmp/media-4g.mp4" $((4 << 30))

mkdir -p "$tmp/ours" "$tmp/nginx/logs" "$tmp/nginx/store"
# nginx's worker runs as nobody: it must reach its folders.
chmod 755 "$tmp" && chmod 777 "$tmp/nginx/store"
ours=$(free_port)
lease=$(head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=')
mkdir -p "$tmp/host-temp"
"$receiver_bin" --cert "$tmp/cert.pem" --key "$tmp/key.pem" --port "$ours" \
  --folder "$tmp/ours" --lease-token "$lease" > "$tmp/receiver.out" 2> "$tmp/receiver.err" &
pids+=($!)
theirs=$(free_port)
# PUT through the WebDAV module: the body goes to a file, which is then moved into place.
start_nginx "$theirs" "client_body_in_file_only on;" "location /store/ { root $tmp/nginx; dav_methods PUT; }"
for _ in $(seq 100); do grep -q READY "$tmp/receiver.out" && break; sleep 0.1; done
sleep 0.5

stats() { curl -ksS "https://127.0.0.1:$ours/korvel/zentar/bench/stats"; }
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
send() { # file, uploads at once -> the sender's report in $tmp/sender.json
  "$sender_bin" --cert "$tmp/cert.pem" --key "$tmp/key.pem" --receiver "$ours" --file "$1" --sha256 "$(sha_of "$1")" \
    --work "$tmp/host-temp" --lease-token "$lease" --uploads "$2" > "$tmp/sender.json"
  # The records are left; their gigabytes are not.
  json '"\n".join(u.get("record", {}).get("mediaFileName", "") for u in d["uploads"])' < "$tmp/sender.json" |
    while read -r name; do [ -z "$name" ] || rm -f "$tmp/ours/Records/$name"; done
}
ours_upload() { # file -> MiB/s
  send "$1" 1
  # A round counts only when the record is complete with the file's digest.
  json 'd["uploads"][0]["MiBps"] if d["uploads"][0].get("status") == "complete" and d["uploads"][0]["record"].get("sha256") == "'"$(sha_of "$1")"'" else 0' < "$tmp/sender.json"
}
nginx_upload() { # file name -> MiB/s
  curl -ksS -o /dev/null -T "$1" -H 'expect:' -w '%{speed_upload} %{http_code}' "https://127.0.0.1:$theirs/store/$2" |
    awk '{ print ($2 == 201 || $2 == 204) ? $1 / 1048576 : 0 }'
  rm -f "$tmp/nginx/store/$2" "$tmp"/nginx/body/*
}

# MiB/s of a command that handles the file (its size in bytes given).
timed() { # bytes command... -> MiB/s
  local bytes=$1 began ended; shift
  began=$(date +%s%N); "$@" > /dev/null 2>&1; ended=$(date +%s%N)
  awk -v b="$bytes" -v ns=$((ended - began)) 'BEGIN { print b / 1048576 / (ns / 1e9) }'
}
disk_floor() { # file -> MiB/s of copying it into the records' folder, flushed
  timed "$(stat -c %s "$1")" dd if="$1" of="$tmp/ours/floor.copy" bs=1M conv=fdatasync
  rm -f "$tmp/ours/floor.copy"
}
sha_floor() { timed "$(stat -c %s "$1")" openssl dgst -sha256 "$1"; }

declare -A peak
for size in $sizes; do
  echo "== $size upload, ours (sender -> receiver, SHA-256, flushed) vs curl -> nginx (body in file), and the floor"
  : > "$tmp/rounds"
  for round in $(seq "$rounds"); do
    o=$(ours_upload "$tmp/media-$size.mp4")
    t=$(nginx_upload "$tmp/media-$size.mp4" "media-$size.mp4")
    d=$(disk_floor "$tmp/media-$size.mp4")
    h=$(sha_floor "$tmp/media-$size.mp4")
    echo "$o $t $d $h" >> "$tmp/rounds"
    awk -v a="$o" -v b="$t" -v d="$d" -v h="$h" -v r="$round" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
      'BEGIN { f = d < h ? d : h
               printf "round %d: ours %.0f MiB/s, nginx %.0f MiB/s, ratio %.2f; floor: disk %.0f MiB/s, SHA-256 %.0f MiB/s, ours/floor %.2f (load %s)\n", r, a, b, a / b, d, h, a / f, load }'
  done
  o=$(awk '{ print $1 }' "$tmp/rounds" | median); t=$(awk '{ print $2 }' "$tmp/rounds" | median)
  low=$(awk '{ print $1 / $2 }' "$tmp/rounds" | sort -g | head -1)
  awk -v a="$o" -v b="$t" -v low="$low" 'BEGIN { printf "median: ours %.0f MiB/s, nginx %.0f MiB/s, ratio %.2f; lowest round ratio %.2f\n", a, b, a / b, low }'
  floor=$(awk '{ f = $3 < $4 ? $3 : $4; print $1 / f }' "$tmp/rounds" | median)
  echo "median ours/floor: $floor"
  peak[$size]=$(stats | json 'd["peakRssKb"]')
  echo "receiver peak memory after the $size uploads: ${peak[$size]} kB"
done
[ -z "${peak[1g]:-}" ] || [ -z "${peak[4g]:-}" ] ||
  echo "receiver peak memory growth from 1 GiB to 4 GiB: $(( (${peak[4g]} - ${peak[1g]}) / 1024 )) MiB (goal: at most 32)"

[ "${TWO_AT_ONCE:-1}" = 1 ] || exit 0
echo "== two 1 GiB uploads at once"
# The machine's own share first: the receiver's loop with nothing to do, once the server has given
# back the memory of the last connection (3 s after it closed).
sleep 4
curl -ksS -o /dev/null -X POST "https://127.0.0.1:$ours/korvel/zentar/bench/stats/reset"
sleep "${IDLE_SECONDS:-10}"
stalls='"longest event-loop stall %.1f ms (%d ticks over 16 ms); our code ran %.1f ms of it (%d over 16 ms)" % (d["longestStallMs"], d["stallsOver16Ms"], d["longestHeldStallMs"], d["heldStallsOver16Ms"])'
stats | json '"receiver idle for '"${IDLE_SECONDS:-10}"' s (the machine alone): " + '"$stalls"
curl -ksS -o /dev/null -X POST "https://127.0.0.1:$ours/korvel/zentar/bench/stats/reset"
send "$tmp/media-1g.mp4" 2
json '"ours: " + ", ".join("%.0f MiB/s (%s)" % (u.get("MiBps", 0), u.get("status", u.get("error"))) for u in d["uploads"])' < "$tmp/sender.json"
json '"sender: " + '"$stalls" < "$tmp/sender.json"
stats | json '"receiver: " + '"$stalls"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
