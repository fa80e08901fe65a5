"""Drives the real Taq in a desktop session the way a person and a screen reader meet it.

A test starts the local service and the `taq` executable as a user starts it (its own start-up:
language table, smileys, skin, settings, roster), acts through real X input (xdotool: clicks,
typing, keys), reads the windows through the accessibility bus (AT-SPI, as a screen reader reads
them) and listens to the sound server's null sink. It runs inside `scripts/desktop-session`.

Waits are always for a state, with a generous time-out: the machine may be loaded.
"""

import array
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.request

import warnings

import pyatspi

# pyatspi still asks libatspi for interfaces the old way.
warnings.filterwarnings("ignore", category=DeprecationWarning)

PROGRAM_DIR = os.environ.get("TAQ_PROGRAM_DIR", "")
SOURCE_DIR = os.environ.get("TAQ_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
BINARY_DIR = os.environ.get("TAQ_BINARY_DIR", os.path.dirname(PROGRAM_DIR))
WORLD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop-world.json")
SHOTS = os.path.join(BINARY_DIR, "gallery", "desktop")

# A loaded machine may take its time; a state that never comes fails the test after this.
TIMEOUT = float(os.environ.get("TAQ_DESKTOP_TIMEOUT", "60"))


def wait_for(what, condition, timeout=TIMEOUT, interval=0.1):
    """Returns the first truthy value of condition(); fails the test when none came in time."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # a window going away while it is read
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


# --- the local service -----------------------------------------------------------------------

class Service:
    """taq-devserver on free ports with a world file; control calls as JSON posts."""

    def __init__(self, world=WORLD, extra_args=()):
        self.process = subprocess.Popen(
            [os.path.join(PROGRAM_DIR, "taq-devserver"), "--world", world, *extra_args],
            stdout=subprocess.PIPE, text=True)
        self.urls = {}
        self.accounts = []
        for line in self.process.stdout:
            line = line.strip()
            if line == "ready":
                break
            name, _, value = line.partition(" ")
            if name == "account":
                login, _, password = value.partition(" ")
                self.accounts.append((login, password))
            else:
                self.urls[name] = value
        if "control" not in self.urls:
            raise AssertionError("the local service did not start")
        # Keep reading what it prints, so it never blocks on a full pipe.
        self._drain = subprocess.Popen(["cat"], stdin=self.process.stdout, stdout=subprocess.DEVNULL)

    def control(self, call, **arguments):
        request = urllib.request.Request(self.urls["control"] + call, data=json.dumps(arguments).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=20) as answer:
            return json.loads(answer.read() or b"{}")

    def messages(self, with_uid, count=50):
        return self.control("/messages", **{"with": with_uid, "count": count})["messages"]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self._drain.wait(5)


# --- the program -----------------------------------------------------------------------------

class Taq:
    """The real program in folders of its own, its trace written to a file."""

    def __init__(self, service, login=None, password=None, args=(), home=None):
        self.home = home or tempfile.mkdtemp(prefix="taq-desktop-home.")
        self.data = os.path.join(self.home, "taqdata")
        env = dict(os.environ)
        env.update({
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "QT_LOGGING_RULES": "taq.trace.debug=true",
            "QT_MESSAGE_PATTERN": "%{time hh:mm:ss.zzz} %{message}",
        })
        env.pop("QT_QPA_PLATFORM", None)
        command = [os.path.join(PROGRAM_DIR, "taq"), "--data-dir", self.data,
                   "--service-url", service.urls["site"], "--update-url", service.urls["update"], *args]
        if login:
            command += ["--account", login]
            env["TAQ_PASSWORD"] = password or ""
        self.log_path = os.path.join(self.home, "trace.log")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdout=self._log, stderr=subprocess.STDOUT)
        self._app = None

    def trace(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")

    def app(self):
        """The program's application object on the accessibility bus."""
        if self._app is not None:
            try:
                if self._app.get_process_id() == self.process.pid:
                    return self._app
            except Exception:
                pass
        def lookup():
            if self.process.poll() is not None:
                raise AssertionError(f"taq ended with {self.process.returncode}:\n{self.trace()[-3000:]}")
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    continue
            return None
        self._app = wait_for("taq on the accessibility bus", lookup)
        return self._app

    def window(self, name, timeout=TIMEOUT):
        """A top-level window of the program with that accessible name, once it is showing."""
        def lookup():
            app = self.app()
            app.clearCache()
            for index in range(app.childCount):
                child = app.getChildAtIndex(index)
                if child is not None and child.name == name and "showing" in states(child):
                    return child
            return None
        return wait_for(f"the window \"{name}\"", lookup, timeout)

    def windows(self):
        app = self.app()
        app.clearCache()
        return [app.getChildAtIndex(i) for i in range(app.childCount)]

    def wait_trace(self, text, timeout=TIMEOUT):
        try:
            return wait_for(f"\"{text}\" in the trace", lambda: text in self.trace(), timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}; the trace ends:\n{self.trace()[-3000:]}") from None

    def stop(self):
        """Ends the program as a session end does; it must exit cleanly."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise AssertionError("taq did not end within 30 s of SIGTERM")
        self._log.close()
        return self.process.returncode

    def cleanup(self, keep_trace_as=None):
        """Removes the program's folders; the trace is kept under the build's desktop-logs/."""
        if keep_trace_as and os.path.exists(self.log_path):
            logs = os.path.join(BINARY_DIR, "desktop-logs")
            os.makedirs(logs, exist_ok=True)
            shutil.copy(self.log_path, os.path.join(logs, keep_trace_as + ".log"))
        shutil.rmtree(self.home, ignore_errors=True)


# --- reading through the accessibility bus ---------------------------------------------------

def states(accessible):
    return {pyatspi.stateToString(state) for state in accessible.getState().getStates()}


def descendants(root, max_depth=40):
    """Every object below root, depth first, without the hidden subtrees of a tree's rows."""
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        if node is None:
            continue
        yield node
        if depth >= max_depth:
            continue
        try:
            count = node.childCount
        except Exception:
            continue
        for index in reversed(range(min(count, 5000))):
            try:
                stack.append((node.getChildAtIndex(index), depth + 1))
            except Exception:
                pass


def find_all(root, role=None, name=None, showing=None, predicate=None):
    found = []
    for node in descendants(root):
        try:
            if role is not None and node.getRoleName() != role:
                continue
            if name is not None and node.name != name:
                continue
            if showing is not None and ("showing" in states(node)) != showing:
                continue
            if predicate is not None and not predicate(node):
                continue
        except Exception:
            continue
        found.append(node)
    return found


def find(root, role=None, name=None, showing=None, predicate=None):
    matches = find_all(root, role, name, showing, predicate)
    return matches[0] if matches else None


def wait_find(what, root_of, timeout=TIMEOUT, **criteria):
    """Waits for an object matching the criteria below root_of() (a function: windows come and go)."""
    def lookup():
        root = root_of()
        root.clearCache()
        return find(root, **criteria)
    return wait_for(what, lookup, timeout)


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def do_action(accessible, action_name):
    """Runs an accessible action by its name, as a screen reader does ("Toggle", "Press" ...)."""
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for index, name in enumerate(names):
        if name.lower() == action_name.lower():
            return action.doAction(index)
    raise AssertionError(f"no action \"{action_name}\" on {accessible.name!r}; it has {names}")


# --- acting through X input ------------------------------------------------------------------

def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], check=True, capture_output=True,
                          text=True).stdout


def click_at(x, y, button=1, double=False):
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", *(["--repeat", 2, "--delay", 80] if double else []), button)


def click(accessible, button=1, double=False):
    x, y, width, height = extents(accessible)
    if width <= 0 or height <= 0:
        raise AssertionError(f"{accessible.name!r} has no area on the screen to click")
    click_at(x + width // 2, y + height // 2, button, double)


def hover(accessible):
    x, y, width, height = extents(accessible)
    xdotool("mousemove", "--sync", x + width // 2, y + height // 2)


def key(*keys):
    """Presses key combinations in turn ("ctrl+Tab", "Return", ...)."""
    for combination in keys:
        xdotool("key", "--clearmodifiers", combination)
        time.sleep(0.05)


def type_text(text, delay_ms=90):
    """Types like a person: one key at a time, slowly enough that no character is dropped."""
    xdotool("type", "--clearmodifiers", "--delay", delay_ms, text)


def type_into(accessible, text):
    """Types into a text box and checks that the box holds exactly what was typed after it (a
    password box shows only as many masked characters)."""
    before = text_of(accessible)
    type_text(text)
    if accessible.getRoleName() == "password text":
        wait_for(f"{len(text)} characters typed into the password box",
                 lambda: accessible.queryText().characterCount == len(before) + len(text), timeout=10)
        return
    wait_for(f"{text!r} typed into {accessible.name!r}",
             lambda: text_of(accessible) == before + text, timeout=10)


def work_area():
    """The screen's work area (x, y, width, height) that the window manager gives programs."""
    values = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], check=True, capture_output=True,
                            text=True).stdout.split("=", 1)[1]
    x, y, width, height = (int(v) for v in values.split(",")[:4])
    return x, y, width, height


def visible_windows(name_pattern, min_size=64):
    """Mapped X windows whose title matches the pattern, at least min_size pixels each way (a tray
    icon carries the program's name too)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern],
                            capture_output=True, text=True)
    windows = []
    for window in result.stdout.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True,
                                  text=True).stdout
        size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
        if size and int(size.group(1)) >= min_size and int(size.group(2)) >= min_size:
            windows.append(int(window))
    return windows


def tray_icons(program_class="taq"):
    """The icons the tray holds for a program: (x, y, width, height) of each embedded window."""
    panels = subprocess.run(["xdotool", "search", "--classname", "^panel$"], capture_output=True,
                            text=True).stdout.split()
    icons = []
    for panel in panels:
        tree = subprocess.run(["xwininfo", "-tree", "-id", panel], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            # 0x800006 "Taq": ("taq" "Taq")  22x26+0+0  +1577+973
            match = re.search(r'\("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(-?\d+)\+(-?\d+)', line)
            if match and match.group(1) == program_class:
                width, height, x, y = (int(match.group(i)) for i in range(2, 6))
                icons.append((x, y, width, height))
    return icons


def screenshot(name):
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return path


# --- listening -------------------------------------------------------------------------------

class Recorder:
    """Records the session's null sink while it runs; then tells where sound was heard."""

    RATE = 8000  # mono 16-bit: plenty to tell sound from silence

    def __init__(self):
        sink = os.environ.get("TAQ_DESKTOP_SINK", "taq_sink")
        self.path = tempfile.mktemp(prefix="taq-sink.", suffix=".raw")
        self._out = open(self.path, "wb")
        self.process = subprocess.Popen(
            ["parec", "-d", sink + ".monitor", "--format=s16le", f"--rate={self.RATE}", "--channels=1",
             "--latency-msec=20"], stdout=self._out)
        self.started = time.monotonic()

    def seconds(self):
        return os.path.getsize(self.path) / 2 / self.RATE

    def stop(self):
        """Ends the recording and returns its samples (none when it was stopped before)."""
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)
        self._out.close()
        samples = array.array("h")
        if not os.path.exists(self.path):
            return samples
        with open(self.path, "rb") as raw:
            samples.frombytes(raw.read()[: os.path.getsize(self.path) // 2 * 2])
        os.unlink(self.path)
        return samples

    @classmethod
    def sounds(cls, samples, block_ms=20, threshold=300, gap_ms=150):
        """The stretches (start, end in seconds) where the signal rises above the sink's silence."""
        block = cls.RATE * block_ms // 1000
        loud = []
        for start in range(0, len(samples) - block + 1, block):
            chunk = samples[start:start + block]
            energy = (sum(s * s for s in chunk) / block) ** 0.5
            loud.append(energy > threshold)
        stretches = []
        for index, is_loud in enumerate(loud):
            t = index * block_ms / 1000
            if is_loud:
                if stretches and t - stretches[-1][1] <= gap_ms / 1000:
                    stretches[-1][1] = t + block_ms / 1000
                else:
                    stretches.append([t, t + block_ms / 1000])
        return [tuple(s) for s in stretches]


class Listener(Recorder):
    """Tells, while it records, how many sounds have been heard to their end. Only what was
    recorded since the last look is read."""

    BLOCK = Recorder.RATE * 20 // 1000  # 20 ms of samples
    THRESHOLD = 300
    GAP_BLOCKS = 8  # 160 ms of silence ends a sound

    def __init__(self):
        super().__init__()
        self._read = 0
        self._block = 0
        self._sounds = []  # [first loud block, last loud block] of each sound

    def _look(self):
        size = os.path.getsize(self.path) // (2 * self.BLOCK) * (2 * self.BLOCK)
        if size <= self._read:
            return
        with open(self.path, "rb") as raw:
            raw.seek(self._read)
            samples = array.array("h")
            samples.frombytes(raw.read(size - self._read))
        self._read = size
        for start in range(0, len(samples), self.BLOCK):
            chunk = samples[start:start + self.BLOCK]
            if (sum(s * s for s in chunk) / self.BLOCK) ** 0.5 > self.THRESHOLD:
                if self._sounds and self._block - self._sounds[-1][1] <= self.GAP_BLOCKS:
                    self._sounds[-1][1] = self._block
                else:
                    self._sounds.append([self._block, self._block])
            self._block += 1

    def heard(self):
        """The number of sounds heard that have ended."""
        self._look()
        ended = [s for s in self._sounds if self._block - s[1] > self.GAP_BLOCKS]
        return len(ended)

    def lengths(self):
        """Seconds of each sound heard."""
        return [(last - first + 1) * 0.02 for first, last in self._sounds]

    def starts(self):
        """Where each sound heard began, in seconds of the recording (as seconds() counts)."""
        self._look()
        return [first * 0.02 for first, _ in self._sounds]


class AccessibleEvents:
    """Hears the accessibility bus's events of some kinds ("object:state-changed:showing", ...) as
    a screen reader does, from the moment it is made until close(). Each event is kept as
    (type, role, name, detail1) of its source, read when it arrives; the sources in `sources`."""

    def __init__(self, *kinds):
        from gi.repository import GLib
        self._context = GLib.MainContext.default()
        self.events = []
        self.sources = []
        self._kinds = kinds
        pyatspi.Registry.registerEventListener(self._heard, *kinds)

    def _heard(self, event):
        try:
            self.events.append((event.type, event.source.getRoleName(), event.source.name, event.detail1))
        except Exception:  # the source went away meanwhile
            self.events.append((event.type, None, None, event.detail1))
        self.sources.append(event.source)

    def pump(self):
        """Delivers what the bus has sent so far."""
        while self._context.pending():
            self._context.iteration(False)

    def wait_for(self, what, predicate, timeout=TIMEOUT):
        """The first event that satisfies predicate(type, role, name, detail1)."""
        def lookup():
            self.pump()
            return next((e for e in self.events if predicate(*e)), None)
        return wait_for(what, lookup, timeout)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._heard, *self._kinds)


class Focus(AccessibleEvents):
    """Follows the keyboard focus as a screen reader does: by the focus events of the bus."""

    def __init__(self):
        super().__init__("object:state-changed:focused")

    def current(self):
        """The object that got the focus last (None before any)."""
        self.pump()
        for index in reversed(range(len(self.events))):
            if self.events[index][3] == 1:
                return self.sources[index]
        return None

    def press_until(self, what, predicate, combination="Tab", limit=40):
        """Presses a key until the focus lands on an object that satisfies predicate(object)."""
        for _ in range(limit):
            heard = len(self.events)
            key(combination)
            wait_for(f"the focus to move on ({combination})", lambda: self.pump() or len(self.events) > heard,
                     timeout=10)
            focused = self.current()
            try:
                if focused is not None and predicate(focused):
                    return focused
            except Exception:
                continue
        raise AssertionError(f"{combination} never brought the focus to {what}")


# --- the test case ---------------------------------------------------------------------------

class DesktopTest(unittest.TestCase):
    """Starts the local service for each test; programs started through start_taq end with it."""

    world = WORLD

    def setUp(self):
        self.service = Service(self.world)
        self.addCleanup(self.service.stop)
        self.login, self.password = self.service.accounts[0]

    def start_taq(self, signed_in=True, args=(), home=None):
        taq = Taq(self.service, self.login if signed_in else None, self.password, args, home)
        self.addCleanup(taq.cleanup, self.id().split(".", 1)[-1])
        self.addCleanup(lambda: taq.stop() if taq.process.poll() is None else None)
        return taq

    def main_window(self, taq):
        return taq.window("Taq")

    def contact_row(self, taq, name):
        """A contact's row in the main window's list, once it is shown."""
        return wait_find(f"the row of {name}", lambda: self.main_window(taq), role="table cell", name=name,
                         showing=True)


def main():
    # pyatspi's calls raise deprecation warnings of libatspi's on every use.
    unittest.main(verbosity=2, warnings="ignore")
