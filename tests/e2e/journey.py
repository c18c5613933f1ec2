#!/usr/bin/env python3
"""The journey of a new user through two real programs, each in a network namespace of its own (joined
by a veth pair made here and removed at the end) with its own X display, X11 tray (trayer) and session
bus. Worked with the pointer and the keyboard (xdotool) where a person clicks; the automation channel
only tells where an item shows and what the program holds, never acts.

A, the viewer, and B, the host with a synthetic camera, each go through the welcome tour. A finds B by
multicast, taps its card and confirms the pairing on its sheet; B approves on its pairing page. A's live
screen shows B's camera; A takes a photo and records a 5 s video, and both records are complete on A, their
files matching their digests. A closes the live screen (ending the session), opens the Records tab,
switches the language and the theme in its settings, and both quit from their tray menus: each exits 0.
A then starts again and every record is still complete and intact.

Usage: journey.py <lumiview program>. Exits 77 (skipped) without root, `ip netns`, Xvfb, trayer, xdotool
or dbus-daemon."""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from programs import Failure, ask, terminate, wait_until  # noqa: E402

# Bounds of waits that only catch hangs: sanitizer builds of two programs on a loaded machine.
LIMIT = 120
PORT = 41411
SCREEN = (1600, 1000)
VIDEO_SECONDS = 5
# Time for a click to take effect before the next one looks at the window.
SETTLE = 0.3
LANGUAGE = "de"
TOOLS = ("ip", "Xvfb", "trayer", "xdotool", "dbus-daemon")


def step(text):
    print(f"{time.strftime('%H:%M:%S')} {text}", flush=True)


def waited(check, what, limit=LIMIT):
    """The first true result of `check` within `limit` seconds, the journey's bound unless said."""
    return wait_until(check, limit, what)


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options)


class Node:
    """One namespace with its end of the veth pair, an X display with a tray, and a session bus."""

    def __init__(self, work, name, address, started):
        self.name = name
        self.namespace = f"vj{os.getpid()}{name}"
        self.address = address
        self.work = work
        self.started = started
        run("ip", "netns", "add", self.namespace)
        run("ip", "-n", self.namespace, "link", "set", "lo", "up")

    def exec_prefix(self):
        return ["ip", "netns", "exec", self.namespace]

    def bring_up(self, interface):
        run("ip", "-n", self.namespace, "addr", "add", f"{self.address}/24", "dev", interface)
        run("ip", "-n", self.namespace, "link", "set", interface, "up")

    def start_desktop(self):
        # The X server picks a free display itself and names it once it listens.
        chosen, told = os.pipe()
        self.started.append(subprocess.Popen(
            self.exec_prefix() + ["Xvfb", "-displayfd", str(told), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                                  "-nolisten", "tcp"],
            pass_fds=(told,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(told)
        with os.fdopen(chosen) as name:
            number = name.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number
        bus = run(*self.exec_prefix(), "dbus-daemon", "--session", "--fork", "--print-address=1",
                  "--print-pid=1").stdout.split()
        self.bus, self.bus_pid = bus[0], int(bus[1])
        self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32"])

    def environment(self):
        return dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus)

    def spawn(self, command):
        process = subprocess.Popen(self.exec_prefix() + command, env=self.environment(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def xdotool(self, *arguments):
        done = subprocess.run(self.exec_prefix() + ["xdotool", *arguments], env=self.environment(),
                              capture_output=True, text=True)
        return done.stdout.split() if done.returncode == 0 else []

    def remove(self):
        if hasattr(self, "bus_pid"):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        subprocess.run(["ip", "netns", "del", self.namespace], capture_output=True)


class Program:
    """The program of one node: its own home, preferences and automation channel."""

    def __init__(self, node, program, alias, cameras):
        self.node = node
        self.program = program
        self.alias = alias
        self.cameras = cameras
        self.home = os.path.join(node.work, alias.lower())
        os.makedirs(os.path.join(self.home, "data", "Vistaro", "Vistaro"))
        os.chmod(self.home, 0o700)
        with open(self.preferences_path(), "w") as file:
            json.dump({"vistaro.port": PORT, "vistaro.alias": alias, "vistaro.multicast_scan": True,
                       "vistaro.mdns_scan": False, "vistaro.full_net_scan": False}, file)
        self.socket_path = os.path.join(self.home, "automation.sock")
        self.log_path = os.path.join(self.home, "program.log")
        self.process = None

    def preferences_path(self):
        return os.path.join(self.home, "data", "Vistaro", "Vistaro", "preferences.json")

    def preference(self, key):
        with open(self.preferences_path()) as file:
            return json.load(file).get(key)

    def start(self):
        environment = dict(self.node.environment(), HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                           XDG_CONFIG_HOME=os.path.join(self.home, "config"), XDG_RUNTIME_DIR=self.home,
                           VISTARO_AUTOMATION_SOCKET=self.socket_path, QT_QPA_PLATFORM="xcb",
                           QT_QUICK_BACKEND="software")
        arguments = [self.program] + ([f"--synthetic-camera={self.cameras}"] if self.cameras else [])
        self.log = open(self.log_path, "ab")
        # A start again appends to the log: only what this run wrote tells that it is ready.
        self.run_begins = self.log.tell()
        self.process = subprocess.Popen(self.node.exec_prefix() + arguments, env=environment, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        waited(self.ready, f"{self.alias} to start")
        self.window = waited(lambda: self.node.xdotool("search", "--onlyvisible", "--class", "^LUMIVIEW"),
                                 f"{self.alias}'s window")[0]

    def ready(self):
        if self.process.poll() is not None:
            raise Failure(f"{self.alias} ended early with {self.process.returncode}:\n{self.output()}")
        text = self.output(self.run_begins)
        return "Server started." in text and "Automation channel listening" in text

    def output(self, since=0):
        """What the program wrote from the log's byte `since` on."""
        with open(self.log_path, "rb") as file:
            file.seek(since)
            return file.read().decode(errors="replace")

    def ask(self, command, **arguments):
        """The program's answer to a command that only reads what it shows or holds."""
        return ask(self.socket_path, self.alias, command, LIMIT, **arguments)

    def shown(self, name):
        """The item's place when it shows and takes input, else nothing."""
        place = self.ask("itemPosition", objectName=name)
        return place if place["shown"] and place["enabled"] else None

    def still(self, name):
        """The item's place when it shows, takes input and no longer moves (a sheet sliding in, a list
        scrolling), else nothing."""
        first = self.shown(name)
        if not first:
            return None
        time.sleep(0.15)
        second = self.shown(name)
        return second if second and (second["x"], second["y"]) == (first["x"], first["y"]) else None

    def click(self, name):
        """A click at the middle of the item, once it shows and stands still; the window is scrolled to
        it when it lies below the window's edge, as a person scrolls."""
        place = waited(lambda: self.still(name), f"{name} on {self.alias}'s window")
        geometry = dict(line.split("=", 1) for line in self.node.xdotool("getwindowgeometry", "--shell",
                                                                          self.window))
        height = int(geometry["HEIGHT"])
        for _ in range(20):
            if place["y"] < height - 20:
                break
            self.node.xdotool("mousemove", "--window", self.window, str(SCREEN[0] // 4), str(height // 2),
                              "click", "5")
            place = waited(lambda: self.still(name), f"{name} on {self.alias}'s window")
        self.node.xdotool("mousemove", "--window", self.window, str(place["x"]), str(place["y"]), "click", "1")
        time.sleep(SETTLE)

    def quit_from_tray(self):
        """Quit, the last entry of the tray icon's menu, chosen with the keyboard as TrayProgramTest does."""
        icon = waited(lambda: self.node.xdotool("search", "--class", "^Vistaro$"), f"{self.alias}'s icon")[0]
        self.node.xdotool("mousemove", "--window", icon, "8", "8", "click", "3")
        waited(lambda: len(self.node.xdotool("search", "--onlyvisible", "--class", "^Vistaro$")) >= 2,
                   f"{self.alias}'s tray menu")
        self.node.xdotool("key", "Up", "Return")
        return self.wait_ended()

    def wait_ended(self):
        try:
            return self.process.wait(LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.alias} did not end:\n{self.output()}")

    def leave_traces(self):
        """What the program shows and holds, for a failed journey: a picture of its window and its screens'
        states, kept in its folder."""
        if not self.process or self.process.poll() is not None:
            return
        try:
            self.ask("screenshot", path=os.path.join(self.home, "window.png"))
            with open(os.path.join(self.home, "state.json"), "w") as file:
                json.dump({name: self.ask(name) for name in ("liveState", "sessionState")}, file, indent=1)
        except (Failure, OSError) as failure:
            print(f"{self.alias} left no traces: {failure}", file=sys.stderr)

    def stop(self):
        if self.process:
            terminate(self.process)


def pass_welcome_tour(program):
    """The tour's one button, "next" on every page but the last, "get started" there."""
    buttons = ("welcome_get_started", "welcome_next_page")
    for _ in range(12):
        button = waited(lambda: next((name for name in buttons if program.still(name)), None),
                            f"{program.alias}'s welcome tour")
        program.click(button)
        if button == buttons[0]:
            break
    waited(lambda: program.shown("webcamList"), f"{program.alias}'s Webcam tab after the tour")


def records_of(program):
    return {record["id"]: record for record in program.ask("listRecords")["records"]}


def intact(record):
    path = record.get("mediaPath")
    if record["status"] != "complete" or not path or not os.path.isfile(path):
        return False
    with open(path, "rb") as media:
        digest = hashlib.sha256(media.read()).hexdigest()
    return digest == record["sha256"] and os.path.getsize(path) == record["fileSize"]


def live(program):
    return program.ask("liveState")


def watching(program, fingerprint):
    """Whether the live screen shows the other's picture. Where the machine is so busy that the other
    answers too late, the start fails as a person may meet it, and the person goes on as the screen
    offers: "Try again" on the live screen; or, once the screen has closed because the other seemed
    gone (its card leaves the nearby list), refresh until the card is back and tap it again."""
    state = live(program)
    if state["open"]:
        if state["preview"].get("kind") == "live":
            return True
        if program.shown("tryAgainButton"):
            step("the start failed; Try again")
            program.click("tryAgainButton")
        return False
    card = "deviceCard_" + fingerprint
    if not program.shown(card):
        step("no live screen and no card of B; refresh")
        program.click("scanButton")
        try:
            waited(lambda: program.shown(card), "the card back in the list", 20)
        except Failure:
            return False
    step("no live screen; tap B's card again")
    program.click(card)
    try:
        waited(lambda: live(program)["open"], "the live screen to open", 20)
    except Failure:
        pass
    return False


def journey(work, program_path, started):
    a_node = Node(work, "a", "10.76.0.1", started)
    b_node = Node(work, "b", "10.76.0.2", started)
    nodes = [a_node, b_node]
    try:
        veth = (f"vj{os.getpid()}a", f"vj{os.getpid()}b")
        run("ip", "link", "add", veth[0], "netns", a_node.namespace, "type", "veth", "peer", "name", veth[1],
            "netns", b_node.namespace)
        a_node.bring_up(veth[0])
        b_node.bring_up(veth[1])
        for node in nodes:
            node.start_desktop()
        a = Program(a_node, program_path, "Viewer", 0)
        b = Program(b_node, program_path, "Host", 1)
        programs = [a, b]
        try:
            for program in programs:
                program.start()
            for program in programs:
                pass_welcome_tour(program)
            step("both programs started and through their welcome tours")

            # Find and pair: A's card of B, A's confirmation sheet, B's pairing page.
            host = b.preference("vistaro.fingerprint")
            a.click("deviceCard_" + host)
            a.click("confirmButton")
            b.click("approveButton")
            step("A asked to pair, B approved")

            # Watch: the pairing done, A's live screen shows B's camera.
            try:
                waited(lambda: live(a)["open"], "A's live screen to open after the pairing", 30)
            except Failure as failure:
                step(str(failure))
            waited(lambda: watching(a, host), "B's picture on A's live screen", 2 * LIMIT)
            step("A watches B")
            a.click("photoButton")
            waited(lambda: any(not tile["live"] and not tile["video"] and tile["isComplete"]
                                   for tile in live(a)["strip"]), "the photo, complete in A's strip")
            a.click("recordButton")
            waited(lambda: any(tile["isRecording"] for tile in live(a)["strip"]), "A's recording to run")
            time.sleep(VIDEO_SECONDS)
            a.click("recordButton")
            waited(lambda: len(records_of(a)) == 2 and all(intact(r) for r in records_of(a).values()),
                       "A's photo and video records, complete and intact")
            kept = records_of(a)
            step("the photo and the video are complete on A")

            # The session ends with the live screen; the Records tab, then the language and the theme.
            a.click("closeButton")
            a.click("confirmButton")
            waited(lambda: a.ask("sessionState")["session"] is None, "A's session to end")
            a.click("navigation_1")
            waited(lambda: a.shown("recordsGrid") or a.shown("recordsList"), "A's Records tab")
            a.click("navigation_3")
            a.click("languageRow")
            a.click("language_" + LANGUAGE)
            waited(lambda: "Active language: " + LANGUAGE in a.output(), "A's language to switch")
            a.click("mode_dark")
            waited(lambda: a.preference("vistaro.theme_mode") == "dark", "A's dark theme to be kept")
            step("A ended the session, opened its records, switched to German and the dark theme")

            # Both quit from their trays.
            for program in programs:
                code = program.quit_from_tray()
                if code != 0:
                    raise Failure(f"{program.alias} quit with {code}:\n{program.output()}")
                if "[TrayHelper] Quitting" not in program.output():
                    raise Failure(f"{program.alias} did not quit from its tray:\n{program.output()}")

            step("both quit from their trays with 0")
            # Every record is still complete and intact after a restart.
            a.start()
            again = records_of(a)
            if set(again) != set(kept) or not all(intact(record) for record in again.values()):
                raise Failure(f"A's records after the restart: {json.dumps(again)}")
            a.process.terminate()
            code = a.wait_ended()
            if code != 0:
                raise Failure(f"A ended with {code} after the restart:\n{a.output()}")
        except Exception:
            for program in programs:
                print(f"----- {program.alias}\n{program.output()[-20000:]}", file=sys.stderr)
                program.leave_traces()
            raise
        finally:
            for program in programs:
                program.stop()
    finally:
        for process in reversed(started):
            if process.poll() is None:
                process.terminate()
        for process in started:
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
        for node in nodes:
            node.remove()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if os.geteuid() != 0:
        print("SKIP: network namespaces need root")
        return 77
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing or subprocess.run(["ip", "netns", "list"], capture_output=True).returncode != 0:
        print("SKIP: missing " + (", ".join(missing) or "ip netns"))
        return 77
    work = tempfile.mkdtemp(prefix="vistaro-journey.")
    started = []
    try:
        journey(work, os.path.abspath(sys.argv[1]), started)
    except Failure as failure:
        # The programs' folders and whole logs stay for a look.
        print(f"FAIL: {failure}\n(the programs' folders are kept in {work})", file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("journey done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
