"""How often the real program wakes up at rest, measured from outside.

The program is signed in against the local service with a generated world, its main window up
and one chat open (shown from the tray, as a person opens an unread chat), no card on the screen
(the popup of that message has expired, the mouse is off the contact list). Then, over a quiet
stretch, the kernel's counters of the program's main thread are read: its context switches (each
time the thread went to sleep and was woken again, its voluntary context switches, are the
wake-ups; the involuntary ones are preemptions by other programs on a busy machine) and its CPU
time; and the CPU time of all its threads.

Run it in a desktop session, with a Release build's program folder:

    TAQ_PROGRAM_DIR=build-rel/bin scripts/desktop-session -- /usr/bin/python3 bench/bench_idle.py \
        [--friends N ...] [--runs N] [--seconds S]

(defaults: 500 5000 50000 friends, 3 runs each, 30 s). Prints medians and whether the goals (at
most 5 wake-ups a second of the main thread, under 0.1% of a core) are met; asserts nothing.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "desktop"))
os.environ.setdefault("TAQ_SOURCE_DIR", SOURCE_DIR)

import taqdesk  # noqa: E402
from taqdesk import Service, Taq, click_at, states, wait_for, xdotool  # noqa: E402

WAKEUPS_GOAL = 5.0     # per second, main thread
CPU_GOAL = 0.1         # percent of one core, main thread


def make_world(folder, friends):
    """A generated world: the only unread message is one plain line from the first friend."""
    path = os.path.join(folder, f"world-{friends}.json")
    subprocess.run([os.path.join(taqdesk.PROGRAM_DIR, "taq-devserver"), "--generate-world", str(friends),
                    "--out", path], check=True, capture_output=True)
    with open(path, encoding="utf-8") as f:
        world = json.load(f)
    demo = world["accounts"][0]
    demo["generate_dialogs"] = {"min": 1, "max": 3, "unread_every": 0}
    for dialog in demo["dialogs"]:
        for message in dialog.get("messages", []):
            if not message.get("read", True):
                message["text"] = "Напиши, как впечатления"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(world, f, ensure_ascii=False)
    return path


def thread_counters(pid):
    """(wake-ups, CPU ns) of the main thread, and CPU ns of every thread."""
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        status = f.read()
    switches = int(status.split("\nvoluntary_ctxt_switches:")[1].split()[0])
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        main_cpu = int(f.read().split()[0])
    # The process's user and system time, threads that ended included (in clock ticks).
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    all_cpu = (int(fields[11]) + int(fields[12])) * 1e9 / os.sysconf("SC_CLK_TCK")
    return switches, main_cpu, all_cpu


def card_showing(taq):
    return any(w.name not in ("Taq", "Taq | Окно сообщений") and "showing" in states(w) for w in taq.windows())


def one_run(world, seconds):
    service = Service(world)
    login, password = service.accounts[0]
    taq = Taq(service, login, password)
    try:
        taq.window("Taq")
        # The unread chat from the tray, as a person opens it, once the start batch is filed (the
        # message came before the start: no news, no card, but unread all the same).
        taq.wait_trace("End apiExecute", timeout=600)
        icons = wait_for("the tray icon", taqdesk.tray_icons)
        x, y, width, height = icons[0]
        click_at(x + width // 2, y + height // 2)
        taq.window("Taq | Окно сообщений")
        xdotool("mousemove", "--sync", 3, 3)
        wait_for("no card on the screen", lambda: not card_showing(taq), timeout=60)
        pid = taq.process.pid
        # The start's work (every userpic downloaded, decoded and cached) ends before the rest.
        settled = time.monotonic() + 900
        while time.monotonic() < settled:
            first = thread_counters(pid)
            time.sleep(3)
            if (thread_counters(pid)[2] - first[2]) / 3e9 < 0.01:
                break
        time.sleep(3)  # the last slide and repaints settle
        before, t0 = thread_counters(pid), time.monotonic()
        time.sleep(seconds)
        after, elapsed = thread_counters(pid), time.monotonic() - t0
        if card_showing(taq):
            raise AssertionError("a card came up while measuring")
        return ((after[0] - before[0]) / elapsed, 100 * (after[1] - before[1]) / 1e9 / elapsed,
                100 * (after[2] - before[2]) / 1e9 / elapsed)
    finally:
        taq.stop()
        taq.cleanup()
        service.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--friends", type=int, nargs="*", default=[500, 5000, 50000])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="taq-bench-idle.") as folder:
        for friends in args.friends:
            world = make_world(folder, friends)
            wakeups, main_cpu, all_cpu = [], [], []
            for _ in range(args.runs):
                w, m, a = one_run(world, args.seconds)
                wakeups.append(w)
                main_cpu.append(m)
                all_cpu.append(a)
            w, m, a = (statistics.median(v) for v in (wakeups, main_cpu, all_cpu))
            met = "met" if w <= WAKEUPS_GOAL and m < CPU_GOAL else "NOT met"
            print(f"{friends} friends, at rest with the main window and one chat open (median of {args.runs}, "
                  f"{args.seconds:.0f} s each): main thread {w:.2f} wake-ups/s, {m:.3f}% of a core; "
                  f"all threads {a:.3f}% (goal <= {WAKEUPS_GOAL:.0f}/s and < {CPU_GOAL}%: {met}); "
                  f"runs: {', '.join(f'{x:.2f}' for x in wakeups)} wake-ups/s", flush=True)


if __name__ == "__main__":
    main()
