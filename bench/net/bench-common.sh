# Sourced by the benchmark scripts, which set $tmp (a scratch folder) and the array pids (killed on
# exit): a throwaway certificate, free ports, nginx on that certificate as the yardstick, medians.

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# $tmp/cert.pem and $tmp/key.pem, for our server and nginx alike.
make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/key.pem" -out "$tmp/cert.pem" -subj /CN=bench -days 1 2>/dev/null
}

# start_nginx <port> <http directives> <server directives>: one worker, bodies of any size, and the
# protocol versions our server accepts (Debian's nginx leaves TLS 1.3 out by default, and a client then
# meets TLS 1.2 there and TLS 1.3 at ours: a different record layer, not a like-for-like yardstick).
start_nginx() {
  mkdir -p "$tmp/nginx/logs"
  cat > "$tmp/nginx.conf" <<CONF
worker_processes 1;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/logs/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  client_max_body_size 0;
  $2
  server {
    listen 127.0.0.1:$1 ssl;
    ssl_certificate $tmp/cert.pem;
    ssl_certificate_key $tmp/key.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    $3
  }
}
CONF
  nginx -c "$tmp/nginx.conf" -p "$tmp/nginx" -g 'daemon off;' &
  pids+=($!)
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
