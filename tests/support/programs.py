"""What the Python scripts that drive whole programs share: a wait for a condition within a bound, one
command on a program's automation channel, and the end of a program asked to stop."""

import json
import socket
import subprocess
import time


class Failure(Exception):
    """The programs did not do what the script waited for."""


def wait_until(check, limit, what):
    """The first true result of `check`, asked every 0.2 s; Failure once `limit` seconds have passed."""
    deadline = time.monotonic() + limit
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.2)


def ask(socket_path, name, command, limit, **arguments):
    """The answer of the program `name` to one command (a JSON line) on its automation channel, within
    `limit` seconds; Failure when the program closes the channel first or the command fails."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as channel:
        channel.settimeout(limit)
        channel.connect(socket_path)
        channel.sendall(json.dumps(dict(arguments, command=command)).encode() + b"\n")
        buffer = b""
        while b"\n" not in buffer:
            chunk = channel.recv(65536)
            if not chunk:
                raise Failure(f"{name} closed the channel during {command}")
            buffer += chunk
    answer = json.loads(buffer.split(b"\n", 1)[0])
    if not answer.get("ok", False):
        raise Failure(f"{name}: {command} failed: {answer.get('error')}")
    return answer


def terminate(process, limit=60):
    """Asks a running process to end as the system does; kills it when it has not within `limit` s."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(limit)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
