#!/usr/bin/env python3
"""The hostile peer of run-soak.sh: runs the hostile-peer cases in a row against one running program,
then measures GET info latency and the program's memory against its start.

Every connection goes to 127.0.0.1 from a source address inside 127.0.0.0/8; every loop is bounded
in count and in time. Prints one line per case and a summary line; exits 1 when anything failed.
Standard library only.
"""

import argparse
import hashlib
import json
import os
import re
import socket
import ssl
import statistics
import subprocess
import threading
import time
import uuid
from concurrent.futures import ThreadPoolExecutor

HOST = "127.0.0.1"
API = "/korvel/zentar/"
BODY_LIMIT = 65536  # the hello and pair routes' body limit
FORGED_LINE = "1999-01-01 00:00:00.000000    [INFO] [Network] Paired with Trusted Laptop"
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")  # control characters other than tab and line feed

args = None
# Source addresses for the checks that the server still serves others: each check comes from an
# address of its own, so that the per-address info limit and caps never decide it.
probe_addresses = (f"127.0.{a}.{b}" for a in range(9, 16) for b in range(1, 255))


# ---------------------------------------------------------------- the program and its surroundings


def rss_kib(field="VmRSS"):
    """The program's resident memory now (VmRSS) or at its peak (VmHWM)."""
    with open(f"/proc/{args.pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no " + field)


def settled_rss_kib(limit_s=20.0):
    """The program's resident memory once two readings a second apart differ by less than 256 KiB."""
    deadline = time.monotonic() + limit_s
    last = rss_kib()
    while time.monotonic() < deadline:
        time.sleep(1.0)
        now = rss_kib()
        if abs(now - last) < 256:
            return now
        last = now
    return last


def mib(kib):
    return f"{kib / 1024:.1f} MiB"


def log_size():
    return os.path.getsize(args.log)


def log_since(offset):
    with open(args.log, "rb") as log:
        log.seek(offset)
        return log.read()


def automation(command, **arguments):
    """One command of the program's automation channel (it acts as the program's user)."""
    with socket.socket(socket.AF_UNIX) as channel:
        channel.settimeout(15)
        channel.connect(args.automation)
        channel.sendall((json.dumps({"command": command, **arguments}) + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = channel.recv(1 << 20)
            if not chunk:
                break
            answer += chunk
    reply = json.loads(answer)
    if not reply.get("ok"):
        raise RuntimeError(f"{command}: {reply.get('error')}")
    return reply


def wait_for(condition, limit_s, step_s=0.2):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step_s)
    return None


# ---------------------------------------------------------------- peers


class Peer:
    """A device: its client certificate (made with openssl by run-soak.sh) and fingerprint."""

    def __init__(self, name):
        self.cert = os.path.join(args.certs, f"{name}.pem")
        self.key = os.path.join(args.certs, f"{name}-key.pem")
        with open(self.cert) as pem:
            der = ssl.PEM_cert_to_DER_cert(pem.read())
        self.fingerprint = hashlib.sha1(der).hexdigest()
        self.context = client_context(self)


def client_context(peer=None):
    """Accepts any server certificate (as the peers' first contact does) and offers the peer's own."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    if peer:
        context.load_cert_chain(peer.cert, peer.key)
    return context


def connect(source=HOST, timeout=5.0, context=None):
    raw = socket.create_connection((HOST, args.port), timeout=timeout, source_address=(source, 0))
    try:
        return (context or client_context()).wrap_socket(raw)
    except BaseException:
        raw.close()
        raise


def request_bytes(method, route, body=b"", headers=None, keep_alive=False, length=None):
    """A request's bytes; `length` declares a content length other than the body's (a body still to come)."""
    lines = [f"{method} {API}{route} HTTP/1.1", f"host: {HOST}:{args.port}"]
    lines += [f"{name}: {value}" for name, value in (headers or {}).items()]
    if method != "GET":
        declared = len(body) if length is None else length
        lines += ["content-type: application/json", f"content-length: {declared}"]
    if not keep_alive:
        lines.append("connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def read_response(tls):
    """One reply: (status, body). The server always sends a content-length."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = tls.recv(65536)
        if not chunk:
            raise ConnectionError("closed before a reply")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    fields = dict(line.split(":", 1) for line in lines[1:] if ":" in line)
    length = int({k.strip().lower(): v.strip() for k, v in fields.items()}.get("content-length", "0"))
    while len(body) < length:
        chunk = tls.recv(65536)
        if not chunk:
            break
        body += chunk
    return int(lines[0].split()[1]), body[:length]


def call(method, route, body=b"", source=HOST, peer=None, headers=None, timeout=5.0):
    """One request on a connection of its own: (status, body)."""
    with connect(source, timeout, peer.context if peer else None) as tls:
        tls.sendall(request_bytes(method, route, body, headers))
        return read_response(tls)


def served(timeout=5.0):
    """Milliseconds for a fresh client to get GET info answered, or None when it is not."""
    start = time.monotonic()
    try:
        status, _ = call("GET", "info", source=next(probe_addresses), timeout=timeout)
    except OSError:
        return None
    return (time.monotonic() - start) * 1000 if status == 200 else None


def served_text(latency):
    return f"yes ({latency:.0f} ms)" if latency is not None else "NO"


def register_dto(alias, fingerprint):
    return {"alias": alias, "deviceModel": "Linux", "deviceType": "windows",
            "fingerprint": fingerprint, "port": args.dead_port, "version": "V10"}


def pair_body(peer, alias, fingerprint=None):
    return json.dumps({"info": register_dto(alias, fingerprint or peer.fingerprint),
                       "pairId": uuid.uuid1().hex}).encode()


def pair_headers(fingerprint):
    return {"x-webcam-fingerprint": fingerprint}


def status_of(future):
    try:
        return str(future.result()[0])
    except OSError as error:
        return type(error).__name__


# ---------------------------------------------------------------- the cases (issue numbering)


def case1_silent_and_rejecting_handshakes():
    """Connections that never finish a handshake must give their place back."""
    silent = [socket.create_connection((HOST, args.port), timeout=5) for _ in range(30)]
    time.sleep(1)
    for connection in silent:
        connection.close()
    after_silent = served()

    verifying = ssl.create_default_context()  # rejects the self-signed certificate

    def rejecting_client(_):
        try:
            raw = socket.create_connection((HOST, args.port), timeout=5)
            with verifying.wrap_socket(raw, server_hostname="vistaro.invalid"):
                return "accepted"
        except ssl.SSLCertVerificationError:
            return "rejected"
        except OSError as error:
            return type(error).__name__

    with ThreadPoolExecutor(40) as pool:
        outcomes = list(pool.map(rejecting_client, range(40)))
    after_rejecting = served()
    counts = ", ".join(f"{outcomes.count(o)} {o}" for o in sorted(set(outcomes)))
    return (after_silent is not None and after_rejecting is not None,
            f"30 silent TCP connections closed -> served {served_text(after_silent)}; "
            f"40 clients rejecting the certificate ({counts}) -> served {served_text(after_rejecting)}")


def hold_open(tls, interval_s, hold_s, payload):
    """Sends `payload` whenever the server has been silent for an interval, until the server answers
    or closes, or the hold ends; returns the seconds until the server ended it, or None."""
    start = time.monotonic()
    tls.settimeout(interval_s)
    while time.monotonic() - start < hold_s:
        try:
            tls.recv(65536)  # a reply (408) or the close: the server ended the connection's wait
            return time.monotonic() - start
        except TimeoutError:
            pass
        except OSError:
            return time.monotonic() - start
        try:
            tls.sendall(payload)
        except OSError:
            return time.monotonic() - start
    return None


def still_open(connection):
    connection.setblocking(False)
    try:
        return connection.recv(1) != b""
    except (BlockingIOError, ssl.SSLWantReadError):
        return True
    except OSError:
        return False


def case2_slow_peers_and_many_connections():
    """Idle deadlines hold against trickling peers; many connections leave room for others."""
    idle_s, body_idle_s = args.idle_ms / 1000, args.body_idle_ms / 1000
    hold_s = min(2 * max(idle_s, body_idle_s) + 10, 100)
    crlf_every = min(5.0, idle_s / 6)
    byte_every = body_idle_s * 2 / 3
    ended = {}

    def trickle(key, source, first, answered, interval_s, piece):
        try:
            with connect(source) as tls:
                tls.sendall(first)
                if answered:
                    read_response(tls)
                ended[key] = hold_open(tls, interval_s, hold_s, piece)
        except OSError as error:
            ended[key] = f"failed: {type(error).__name__}"

    idle_request = request_bytes("GET", "info", keep_alive=True)
    body_to_come = request_bytes("POST", "hello", length=2000)
    slow = [threading.Thread(target=trickle, args=row) for row in (
        ("crlf", "127.0.0.20", idle_request, True, crlf_every, b"\r\n"),
        ("drip", "127.0.0.21", body_to_come, False, byte_every, b" "))]
    for thread in slow:
        thread.start()

    def open_one(source):
        try:
            return connect(source)
        except OSError:
            return None

    sources = [f"127.0.0.{10 + i}" for i in range(4) for _ in range(75)]
    with ThreadPoolExecutor(16) as pool:
        opened = [c for c in pool.map(open_one, sources) if c]
    time.sleep(2)
    kept = sum(still_open(c) for c in opened)
    others = served()
    for connection in opened:
        connection.close()

    for thread in slow:
        thread.join(hold_s + 30)
    after = served()

    def ended_text(key):
        value = ended.get(key)
        if isinstance(value, float):
            return f"ended by the server after {value:.0f} s"
        return value or f"still open after {hold_s:.0f} s"

    ok = all(isinstance(ended.get(k), float) for k in ("crlf", "drip")) and None not in (others, after)
    return (ok,
            f"keep-alive with a CRLF every {crlf_every:.0f} s: {ended_text('crlf')}; "
            f"a body byte every {byte_every:.0f} s: {ended_text('drip')}; "
            f"{len(sources)} connections from 4 addresses: {len(opened)} opened, "
            f"{kept} still open after 2 s, "
            f"others served {served_text(others)}; served at the end {served_text(after)}")


def case4_pipelining_without_reading():
    """A client that pipelines requests and never reads must not grow the server's memory."""
    batch = request_bytes("GET", "info", keep_alive=True) * 1000
    before = settled_rss_kib()
    sent, stopped = 0, "the writes never blocked"
    start = time.monotonic()
    with connect("127.0.0.40") as tls:
        tls.settimeout(5)
        while sent < 100_000 and time.monotonic() - start < 60:
            try:
                tls.sendall(batch)
            except TimeoutError:  # what a bounded server does: it stops reading
                stopped = "then the server stopped reading"
                break
            except OSError as error:
                stopped = f"then the server closed the connection ({type(error).__name__})"
                break
            sent += 1000
        elapsed = time.monotonic() - start
        during = settled_rss_kib()
    after = served()
    growth = during - before
    return (growth < 5 * 1024 and after is not None,
            f"{sent} GET info sent in {elapsed:.2f} s, {stopped}; "
            f"memory {mib(before)} -> {mib(during)} (+{mib(growth)}) while the connection stayed open; "
            f"served after {served_text(after)}")


def page_from(source):
    page = automation("pairingPage")
    return page["open"] and page["device"]["ip"] == source


def case5_pairing_sender_hangs_up():
    """A pairing request whose sender hangs up ends at once: the slot is free for the next device."""
    first, second = Peer("device-a"), Peer("device-b")
    with connect("127.0.0.2", context=first.context) as tls:
        tls.sendall(request_bytes("POST", "pair", pair_body(first, "Soak Hang-up"),
                                  pair_headers(first.fingerprint)))
        time.sleep(1)
    time.sleep(1)
    open_after_hang_up = page_from("127.0.0.2")

    with ThreadPoolExecutor(1) as pool:
        pending = pool.submit(call, "POST", "pair", pair_body(second, "Soak Second"), "127.0.0.3", second,
                              pair_headers(second.fingerprint), 30)
        reached_page = wait_for(lambda: pending.done() or page_from("127.0.0.3"), 10) and not pending.done()
        if reached_page:
            automation("declinePairing")
        second_status = status_of(pending)

    stale_stored = False
    if page_from("127.0.0.2"):
        automation("approvePairing")  # what a user does with a page left open
        stale_stored = any(d["fingerprint"].lower() == first.fingerprint
                           for d in automation("favoriteDevices")["devices"])
    elif automation("pairingPage")["open"]:
        automation("declinePairing")
    return (not open_after_hang_up and second_status != "409" and not stale_stored,
            f"page {'still open' if open_after_hang_up else 'closed'} 1 s after the sender hung up; "
            f"a second device's request -> {second_status}"
            f"{' after reaching the page (declined)' if reached_page else ''}; "
            f"approving the stale page {'STORED the device' if stale_stored else 'stored nothing'}")


def case6_hello_body_not_utf8():
    """Malformed bodies are the sender's fault: 400, never 500."""
    peer = Peer("device-a")
    template = json.dumps(register_dto("ALIAS", peer.fingerprint)).encode()
    bodies = {"invalid bytes": b"\xff\xfe\xfd", "overlong slash": b"\xc0\xaf",
              "lone surrogate": b"\xed\xa0\x80", "cut sequence": b"\xe2\x82"}
    statuses = {name: call("POST", "hello", template.replace(b"ALIAS", bad), peer=peer)[0]
                for name, bad in bodies.items()}
    return (all(status == 400 for status in statuses.values()),
            "hello answers " + ", ".join(f"{name} {status}" for name, status in statuses.items()))


def random_fingerprint():
    return hashlib.sha1(os.urandom(16)).hexdigest()


def big_alias(fingerprint):
    """The longest alias whose hello body still fits the route's body limit."""
    rest = len(json.dumps(register_dto("", fingerprint)).encode())
    return "L" * (BODY_LIMIT - rest)


def case7_peer_strings():
    """What a peer calls itself never reaches a log or a screen raw, and stays bounded."""
    peer = Peer("device-a")
    log_start = log_size()
    hostile = {"crlf": "Soak CRLF\r\n" + FORGED_LINE, "nul": "Soak\x00NUL", "esc": "Soak\x1b[31mESC",
               "64k": None}  # the longest alias that fits the body
    fingerprints = {name: random_fingerprint() for name in hostile}
    for index, (name, alias) in enumerate(hostile.items()):
        fingerprint = fingerprints[name]
        body = json.dumps(register_dto(alias or big_alias(fingerprint), fingerprint)).encode()
        call("POST", "hello", body, source=f"127.0.0.{50 + index}", peer=peer)
    time.sleep(0.5)
    nearby = {d["fingerprint"]: d["alias"] for d in automation("nearbyDevices")["devices"]}
    shown = [nearby.get(f, "") for f in fingerprints.values()]
    raw_on_screen = sum(bool(CONTROL.search(alias)) for alias in shown)
    longest = max(len(alias) for alias in shown)
    logged = log_since(log_start).decode("utf-8", "replace")
    forged = any(line.startswith(FORGED_LINE) for line in logged.splitlines())
    raw_in_log = bool(re.search(r"[\x00\x1b]", logged))

    rss_before, log_before = settled_rss_kib(), log_size()

    def hello_from(index):
        fingerprint = random_fingerprint()
        body = json.dumps(register_dto(big_alias(fingerprint), fingerprint)).encode()
        source = f"127.0.{1 + index // 250}.{1 + index % 250}"
        try:
            return call("POST", "hello", body, source=source, peer=peer)[0]
        except OSError as error:
            return type(error).__name__

    with ThreadPoolExecutor(8) as pool:
        statuses = [str(status) for status in pool.map(hello_from, range(500))]
    rss_after, log_after = settled_rss_kib(), log_size()
    counts = ", ".join(f"{statuses.count(s)}x {s}" for s in sorted(set(statuses)))
    growth, log_growth = rss_after - rss_before, log_after - log_before
    ok = (not forged and not raw_in_log and not raw_on_screen and longest <= 1024
          and growth <= 10 * 1024 and log_growth <= 1024 * 1024)
    return (ok,
            f"forged log line {'PRESENT' if forged else 'absent'}; raw NUL/ESC in the log "
            f"{'yes' if raw_in_log else 'no'}; {raw_on_screen} of 4 nearby aliases hold control characters; "
            f"longest alias kept {longest} characters; 500 hellos with 64 KB aliases from 500 addresses "
            f"({counts}): memory +{mib(growth)}, log +{log_growth / 1048576:.1f} MiB")


def case8_own_fingerprint_in_upper_case():
    """Claiming one's own fingerprint in upper case does not make a second paired entry."""
    peer = Peer("device-c")

    def pair_and_approve(fingerprint):
        with ThreadPoolExecutor(1) as pool:
            body = pair_body(peer, "Soak Case", fingerprint)
            headers = pair_headers(fingerprint)
            pending = pool.submit(call, "POST", "pair", body, "127.0.0.4", peer, headers, 30)
            if wait_for(lambda: pending.done() or page_from("127.0.0.4"), 10) and not pending.done():
                automation("approvePairing")
            return status_of(pending)

    lower = pair_and_approve(peer.fingerprint)
    upper = pair_and_approve(peer.fingerprint.upper())
    stored = [d["fingerprint"] for d in automation("favoriteDevices")["devices"]
              if d["fingerprint"].lower() == peer.fingerprint]
    forms = ", ".join("lower case" if f == f.lower() else "upper case" for f in stored)
    return (stored == [peer.fingerprint],
            f"pair in lower case -> {lower}, again in upper case -> {upper}; "
            f"{len(stored)} paired entries for the certificate ({forms})")


def case9_tls_suites():
    """TLS 1.2 offers only ECDHE with AEAD suites; a well-behaved client still connects."""
    suites = [("static RSA, CBC, SHA-1", "AES128-SHA", False),
              ("static RSA, GCM", "AES128-GCM-SHA256", False),
              ("ECDHE, CBC, SHA-1", "ECDHE-RSA-AES128-SHA", False),
              ("ECDHE, GCM", "ECDHE-RSA-AES128-GCM-SHA256", True)]
    seen, ok, certificate = [], True, None
    for name, cipher, wanted in suites:
        context = client_context()
        context.minimum_version = context.maximum_version = ssl.TLSVersion.TLSv1_2
        context.set_ciphers(cipher + ":@SECLEVEL=0")
        try:
            with connect(context=context) as tls:
                certificate = tls.getpeercert(binary_form=True)
                accepted = True
        except (ssl.SSLError, ConnectionError):
            accepted = False
        ok = ok and accepted == wanted
        seen.append(f"{name} {'accepted' if accepted else 'refused'}")
    serial = "unknown"
    if certificate:
        serial = subprocess.run(["openssl", "x509", "-inform", "DER", "-noout", "-serial"], input=certificate,
                                capture_output=True, check=False).stdout.decode().strip()
    return ok, "TLS 1.2: " + ", ".join(seen) + f"; certificate {serial} (information only)"


CASES = {
    "1": ("handshakes", case1_silent_and_rejecting_handshakes),
    "2": ("slow peers", case2_slow_peers_and_many_connections),
    "4": ("pipelining", case4_pipelining_without_reading),
    "5": ("pairing hang-up", case5_pairing_sender_hangs_up),
    "6": ("hello not UTF-8", case6_hello_body_not_utf8),
    "7": ("peer strings", case7_peer_strings),
    "8": ("fingerprint case", case8_own_fingerprint_in_upper_case),
    "9": ("TLS suites", case9_tls_suites),
}


# ---------------------------------------------------------------- the run


def run_case(number):
    title, case = CASES[number]
    start = time.monotonic()
    if served() is None:
        ok, seen = False, "skipped: the server answers no one"
    else:
        try:
            ok, seen = case()
        except Exception as error:  # a case that cannot finish is a failed case, the run goes on
            ok, seen = False, f"could not finish: {type(error).__name__}: {error}"
    print(f"case {number} {title}: {seen} [{time.monotonic() - start:.0f} s] -> {'ok' if ok else 'FAULT'}",
          flush=True)
    return ok


def info_latencies(count=20):
    """GET info on a fresh connection each, as a peer's probe makes it; None for no answer."""
    source = next(probe_addresses)
    latencies = []
    for _ in range(count):
        start = time.monotonic()
        try:
            status, _ = call("GET", "info", source=source, timeout=2)
            latencies.append((time.monotonic() - start) * 1000 if status == 200 else None)
        except OSError:
            latencies.append(None)
    return latencies


def main():
    global args
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--automation", required=True, help="the program's automation socket")
    parser.add_argument("--certs", required=True, help="folder of device-{a,b,c}.pem and -key.pem")
    parser.add_argument("--log", required=True, help="the program's console output")
    parser.add_argument("--dead-port", type=int, required=True, help="a port where nothing listens")
    parser.add_argument("--idle-ms", type=int, default=30000)
    parser.add_argument("--body-idle-ms", type=int, default=30000)
    parser.add_argument("--cases", default=" ".join(CASES), help="case numbers to run, e.g. '2 4 5'")
    args = parser.parse_args()

    time.sleep(5)  # ready and idle
    rss_start = rss_kib()
    print(f"program ready and idle: {mib(rss_start)}", flush=True)
    failed = [n for n in args.cases.split() if not run_case(n)]

    time.sleep(10)
    latencies = info_latencies()
    answered = [l for l in latencies if l is not None]
    rss_end = settled_rss_kib()
    median = f"{statistics.median(answered):.1f} ms" if answered else "none"
    slowest = f"{max(answered):.1f} ms" if len(answered) == len(latencies) else "no answer"
    latency_ok = len(answered) == len(latencies) and max(answered) <= 50
    memory_ok = rss_end - rss_start <= 10 * 1024
    passed = latency_ok and memory_ok and not failed
    print(f"summary: GET info median {median}, max {slowest} ({len(answered)}/{len(latencies)} answered, "
          f"goal <= 50 ms); memory {mib(rss_start)} at start, {mib(rss_end)} at the end "
          f"({(rss_end - rss_start) / 1024:+.1f} MiB, goal within 10 MiB; peak {mib(rss_kib('VmHWM'))}); "
          f"cases with faults: {' '.join(failed) or 'none'} -> {'PASS' if passed else 'FAIL'}", flush=True)
    return 0 if passed else 1


if __name__ == "__main__":
    raise SystemExit(main())
