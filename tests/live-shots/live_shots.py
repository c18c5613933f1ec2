#!/usr/bin/env python3
"""Screenshots of real programs: three installations of the program (A, B and C), each with its own data
folders and a synthetic camera, find each other by multicast in a private network (a bridge and three
network namespaces, made here and removed at the end), A pairs with B and C, and A's window, on a
virtual X display, is photographed through its automation channel while it is worked as the user works
it: the webcam and devices tabs, B's live screen through its phases, A's own live screen and the
records tab. Without root or `ip netns`, the three run on 127.0.0.1 and A adds B and C by address.

Files are named SCREEN_LANGUAGE_WIDTH_THEME.png (a live screen's phase is part of SCREEN)."""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from programs import Failure, ask, terminate, wait_until  # noqa: E402

PORT = 41291
HEIGHT = 800
# Bounds of waits that only catch hangs: a debug build of three programs on a busy machine.
START_LIMIT = 90
MEDIA_LIMIT = 90
# How long B stays paused waiting for A's screen to show the reconnection.
RECONNECT_LIMIT = 30
# Time for animations (theme, page transitions) to end before a picture is taken.
SETTLE = 0.8
# Presses of the record button before its refusals count as a failure, and the wait after each.
PRESSES = 3
PRESS_LIMIT = 15
# How long a message bar stays.
SNACK_TIME = 5
# The window drawn with OpenGL on Qt's offscreen platform, instead of on the virtual X display.
OPENGL = "opengl"
TABS = {"webcam": 0, "records": 1, "devices": 2}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Network:
    """A hub namespace with a bridge and one namespace per node, joined by veth pairs."""

    def __init__(self, tag, nodes):
        self.tag = tag
        self.nodes = nodes
        self.made = []

    @staticmethod
    def available():
        if os.geteuid() != 0:
            return "network namespaces need root"
        if shutil.which("ip") is None:
            return "the ip command is missing"
        if subprocess.run(["ip", "netns", "list"], capture_output=True).returncode != 0:
            return "ip netns does not work here"
        return None

    def ip(self, *arguments):
        subprocess.run(["ip", *arguments], check=True, capture_output=True)

    def namespace(self, node):
        return f"{self.tag}-{node}"

    def address(self, index):
        return f"10.78.0.{index + 1}"

    def create(self):
        hub = self.namespace("hub")
        self.ip("netns", "add", hub)
        self.made.append(hub)
        self.ip("-n", hub, "link", "set", "lo", "up")
        self.ip("-n", hub, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0")
        self.ip("-n", hub, "link", "set", "br0", "up")
        for index, node in enumerate(self.nodes):
            ns = self.namespace(node)
            self.ip("netns", "add", ns)
            self.made.append(ns)
            self.ip("-n", ns, "link", "set", "lo", "up")
            self.ip("-n", hub, "link", "add", f"port-{node}", "type", "veth", "peer", "name", "eth0",
                    "netns", ns)
            self.ip("-n", hub, "link", "set", f"port-{node}", "master", "br0", "up")
            self.ip("-n", ns, "addr", "add", f"{self.address(index)}/24", "dev", "eth0")
            self.ip("-n", ns, "link", "set", "eth0", "up")

    def remove(self):
        for ns in reversed(self.made):
            subprocess.run(["ip", "netns", "del", ns], capture_output=True)
        self.made = []


class Program:
    """One installation: its own home, preferences and automation socket, started in its namespace."""

    def __init__(self, work, name, program, namespace, display, port=PORT, renderer="opengl"):
        self.name = name
        self.home = os.path.join(work, name.lower())
        support = os.path.join(self.home, "data", "Vistaro", "Vistaro")
        os.makedirs(support)
        os.chmod(self.home, 0o700)
        self.port = port
        with open(os.path.join(support, "preferences.json"), "w") as file:
            json.dump({"vistaro.port": port, "vistaro.alias": name,
                       "vistaro.multicast_scan": namespace is not None, "vistaro.mdns_scan": False,
                       "vistaro.full_net_scan": False}, file)
        self.socket_path = os.path.join(self.home, "automation.sock")
        self.log_path = os.path.join(self.home, "program.log")
        environment = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                           XDG_CONFIG_HOME=os.path.join(self.home, "config"), XDG_RUNTIME_DIR=self.home,
                           VISTARO_AUTOMATION_SOCKET=self.socket_path, QT_QUICK_BACKEND="software")
        if display == OPENGL:
            # Qt's offscreen platform, drawn with Mesa's OpenGL.
            environment["QT_QPA_PLATFORM"] = "offscreen"
            del environment["QT_QUICK_BACKEND"]
        elif display:
            environment.update(QT_QPA_PLATFORM="xcb", DISPLAY=display)
            # The live picture is drawn only through the scene graph's hardware interface: the
            # software renderer leaves it black. Mesa draws it in software on the virtual display.
            if renderer == "opengl":
                del environment["QT_QUICK_BACKEND"]
        else:
            environment["QT_QPA_PLATFORM"] = "offscreen"
        prefix = ["ip", "netns", "exec", namespace] if namespace else []
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([*prefix, program, "--synthetic-camera"], env=environment,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        with open(self.log_path, "rb") as file:
            return file.read().decode(errors="replace")

    def wait_ready(self):
        def ready():
            if self.process.poll() is not None:
                raise Failure(f"{self.name} ended early:\n{self.output()}")
            text = self.output()
            return "Server started." in text and "Automation channel listening" in text
        wait_until(ready, START_LIMIT, f"{self.name} to start")

    def call(self, command, limit=MEDIA_LIMIT, **arguments):
        return ask(self.socket_path, self.name, command, limit, **arguments)

    def signal(self, number):
        # The namespace's `ip netns exec` has become the program itself (it execs).
        self.process.send_signal(number)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            terminate(self.process)
        self.log.close()


class Display:
    """A virtual X display, in A's namespace (its abstract socket lives there)."""

    def __init__(self, namespace, width, height):
        number = 140
        while os.path.exists(f"/tmp/.X{number}-lock"):
            number += 1
        self.name = f":{number}"
        prefix = ["ip", "netns", "exec", namespace] if namespace else []
        self.process = subprocess.Popen([*prefix, "Xvfb", self.name, "-screen", "0", f"{width}x{height}x24",
                                         "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 20, "Xvfb to start")

    def stop(self):
        self.process.terminate()
        self.process.wait(20)


class Shots:
    def __init__(self, a, out, languages, widths, themes):
        self.a = a
        self.out = out
        self.languages = languages
        self.widths = widths
        self.themes = themes
        self.language = None
        self.written = []

    def set_language(self, language):
        self.a.call("setLanguage", tag=language)
        self.language = language

    def take(self, screen, check=None):
        """One picture per width and theme; `check` is asked before each (the screen has not moved on)."""
        for width in self.widths:
            for theme in self.themes:
                self.a.call("windowSize", width=width, height=HEIGHT)
                self.a.call("setTheme", mode=theme)
                time.sleep(SETTLE)
                if check and not check():
                    print(f"skipped {screen}: the screen moved on", file=sys.stderr)
                    return
                path = os.path.join(self.out, f"{screen}_{self.language}_{width}_{theme}.png")
                answer = self.a.call("screenshot", path=path)
                if answer["width"] != width or answer["height"] != HEIGHT:
                    raise Failure(f"{path}: the window is {answer['width']}x{answer['height']}")
                self.written.append(path)
                print(path)


def pair(a, peer, fingerprint):
    """A asks, the peer's pairing page approves."""
    import threading
    outcome = {}

    def ask():
        try:
            outcome["answer"] = a.call("requestPairing", fingerprint=fingerprint)
        except Exception as error:  # reported below
            outcome["error"] = error
    asking = threading.Thread(target=ask)
    asking.start()
    wait_until(lambda: peer.call("pairingPage")["open"], START_LIMIT, f"{peer.name}'s pairing page")
    peer.call("approvePairing")
    asking.join(MEDIA_LIMIT)
    if "error" in outcome:
        raise outcome["error"]
    if outcome.get("answer", {}).get("kind") != "paired":
        raise Failure(f"pairing with {peer.name}: {outcome}")


def live(a, screen="remote"):
    return a.call("liveState", screen=screen)


def finished(state, video):
    return any(tile.get("isComplete") and bool(tile.get("video")) == video and not tile.get("live")
               for tile in state["strip"])


def recording(a, screen="remote"):
    return live(a, screen)["controls"].get("recordingState") == "recording"


def idle(a, screen="remote"):
    return live(a, screen)["controls"].get("recordingState") == "idle"


def press(a, screen, button, **arguments):
    """A button of the page, once the page enables it (a disabled button does nothing)."""
    enabled = {"livePhoto": "photoEnabled", "liveRecord": "recordStartEnabled"}[button]
    if button == "liveRecord" and not arguments["on"]:
        enabled = "recordStopEnabled"
    wait_until(lambda: live(a, screen)["controls"].get(enabled), MEDIA_LIMIT, f"{button} to be enabled")
    a.call(button, screen=screen, **arguments)


def record(a, screen, seconds):
    # A press refused by the host (its state moved on meanwhile) leaves the page idle with a message;
    # the user presses again.
    for attempt in range(PRESSES):
        press(a, screen, "liveRecord", on=True)
        try:
            wait_until(lambda: recording(a, screen), PRESS_LIMIT, "the recording to run")
            break
        except Failure as failure:
            print(f"record press {attempt + 1}: {failure}", file=sys.stderr)
    else:
        raise Failure(f"the recording did not run: {json.dumps(live(a, screen))}")
    time.sleep(seconds)


def capture_both(a, screen):
    """A photo and a video, through the page's buttons, each until it is finished in the strip."""
    press(a, screen, "livePhoto")
    wait_until(lambda: finished(live(a, screen), False), MEDIA_LIMIT, "a finished photo")
    record(a, screen, 3)
    press(a, screen, "liveRecord", on=False)
    wait_until(lambda: finished(live(a, screen), True), MEDIA_LIMIT, "a finished video")


def showing_live(a, screen="remote"):
    preview = live(a, screen)["preview"]
    return preview.get("kind") == "live" and not preview.get("reconnecting")


def remote_phases(shots, a, b, fingerprint):
    opened = a.call("openDevice", fingerprint=fingerprint)
    if not opened["opened"]:
        raise Failure(f"B's live screen did not open: {opened['message']}")
    shots.take("remote-starting", lambda: live(a)["preview"].get("kind") == "message")
    wait_until(lambda: showing_live(a), MEDIA_LIMIT, "B's picture")
    shots.take("remote-previewing")
    capture_both(a, "remote")
    wait_until(lambda: showing_live(a), MEDIA_LIMIT, "B's picture after the captures")
    record(a, "remote", 2)
    shots.take("remote-recording", lambda: recording(a))
    press(a, "remote", "liveRecord", on=False)
    wait_until(lambda: idle(a) and showing_live(a), MEDIA_LIMIT,
               "the recording to end")
    shots.take("remote-strip", lambda: showing_live(a))
    # B paused: the screen shows the reconnection once the session says so; when it does not within
    # the limit, the phase is left out and said so.
    b.signal(signal.SIGSTOP)
    try:
        wait_until(lambda: live(a)["preview"].get("reconnecting"), RECONNECT_LIMIT, "A to reconnect")
        shots.take("remote-reconnecting", lambda: live(a)["preview"].get("reconnecting"))
    except Failure as failure:
        print(f"skipped remote-reconnecting: {failure}: {json.dumps(live(a)['preview'])}", file=sys.stderr)
    finally:
        b.signal(signal.SIGCONT)
    wait_until(lambda: showing_live(a), MEDIA_LIMIT, "B's picture after the pause")
    b.call("endWatching")
    wait_until(lambda: live(a)["ended"], MEDIA_LIMIT, "the session to end")
    shots.take("remote-ended", lambda: live(a)["open"] and live(a)["ended"])
    wait_until(lambda: not live(a)["open"] or a.call("closePage"), MEDIA_LIMIT, "the page to close")


def local_phases(shots, a):
    if not a.call("openLocalLive")["opened"]:
        raise Failure("the local live screen did not open")
    wait_until(lambda: showing_live(a, "local"), MEDIA_LIMIT, "A's own picture")
    capture_both(a, "local")
    wait_until(lambda: showing_live(a, "local"), MEDIA_LIMIT, "A's picture after the captures")
    shots.take("local-previewing", lambda: showing_live(a, "local"))
    record(a, "local", 2)
    shots.take("local-recording", lambda: recording(a, "local"))
    press(a, "local", "liveRecord", on=False)
    wait_until(lambda: idle(a, "local"), MEDIA_LIMIT, "the recording to end")
    a.call("closePage")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("out")
    parser.add_argument("--program", required=True)
    parser.add_argument("--languages", default="en,ar")
    parser.add_argument("--themes", default="light,dark")
    parser.add_argument("--widths", default="699,700")
    parser.add_argument("--display", choices=["xvfb", "offscreen"], default="xvfb")
    parser.add_argument("--renderer", choices=["opengl", "software"], default="opengl",
                        help="how the first program draws on the virtual display")
    options = parser.parse_args()
    languages = options.languages.split(",")
    widths = [int(width) for width in options.widths.split(",")]
    themes = options.themes.split(",")
    out = os.path.abspath(options.out)
    os.makedirs(out, exist_ok=True)

    work = tempfile.mkdtemp(prefix="vistaro-live-shots.")
    names = ["Alpha", "Bravo", "Charlie"]
    unavailable = Network.available()
    network = None
    if unavailable:
        print(f"no private network ({unavailable}): the peers run on 127.0.0.1, added by address",
              file=sys.stderr)
    else:
        network = Network(f"vls{os.getpid()}", ["a", "b", "c"])
    programs = []
    display = None
    failed = False
    try:
        if network:
            network.create()
        namespaces = [network.namespace(node) for node in network.nodes] if network else [None] * 3
        # The pointer starts in the middle of the screen: there it hovers over nothing of the window.
        if options.display == "xvfb":
            display = Display(namespaces[0], 2 * max(widths) + 200, 2 * HEIGHT + 200)
        for index, name in enumerate(names):
            # On one address each program needs a port of its own.
            port = PORT if network else free_port()
            shown = (display.name if display else OPENGL) if index == 0 else None
            programs.append(Program(work, name, options.program, namespaces[index], shown, port,
                                    options.renderer))
        for program in programs:
            program.wait_ready()
        a, b, c = programs

        def listed():
            devices = a.call("nearbyDevices")["devices"]
            found = {device["alias"]: device["fingerprint"] for device in devices}
            return found if "Bravo" in found and "Charlie" in found else None
        if network:
            fingerprints = wait_until(listed, START_LIMIT, "A to list B and C")
        else:
            fingerprints = {peer.name: a.call("addDeviceByAddress", address=f"127.0.0.1:{peer.port}")
                            ["device"]["fingerprint"] for peer in (b, c)}
        pair(a, b, fingerprints["Bravo"])
        pair(a, c, fingerprints["Charlie"])
        a.call("finishWelcome")
        # The pairing messages and the tour go before the pictures.
        time.sleep(SNACK_TIME)

        shots = Shots(a, out, languages, widths, themes)
        for language in languages:
            shots.set_language(language)
            for tab in ("webcam", "devices"):
                a.call("openTab", index=TABS[tab])
                shots.take(tab)
            a.call("openTab", index=TABS["webcam"])
            remote_phases(shots, a, b, fingerprints["Bravo"])
            local_phases(shots, a)
            a.call("openTab", index=TABS["records"])
            for grid in (True, False):
                a.call("recordsView", grid=grid)
                shots.take("records-grid" if grid else "records-list")
        print(f"{len(shots.written)} files in {out}")
    except Exception as error:
        failed = True
        print(f"FAILED: {error}", file=sys.stderr)
        for program in programs:
            if program:
                print(f"----- {program.name}\n{program.output()[-6000:]}", file=sys.stderr)
    finally:
        for program in programs:
            if program:
                program.stop()
        if display:
            display.stop()
        if network:
            network.remove()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
