"""Unread counts and muting in the real program: messages from a friend while no chat is open are
counted in the row's accessible description and in the launcher entry's signal on the session bus.
"Без звука" from the contact menu silences the friend: its next message plays no sound and shows
no card, yet is counted; switched back on, the next one is heard and carded as ever. Muting is kept
in users.xml and comes back with the next start. Opening the chat shows "Новые сообщения" above
the first unread message and reads them all: the count goes."""

import os
import re
import subprocess
import time

import taqdesk
from taqdesk import click, key, states, text_of, wait_find, wait_for

ANNA = "Анна Смирнова"
ANNA_ID = 10


class LauncherMonitor:
    """The launcher entry's Update signals as a dock reads them: (count, shown) in order."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-monitor", "--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.text = b""
        os.set_blocking(self.process.stdout.fileno(), False)

    def updates(self):
        chunk = self.process.stdout.read()
        if chunk:
            self.text += chunk
        return [(int(count), visible == "true") for count, visible in re.findall(
            r'string "count"\s+variant\s+int64 (-?\d+)\s+\)\s+dict entry\(\s+string "count-visible"\s+'
            r'variant\s+boolean (true|false)', self.text.decode("utf-8", "replace"))]

    def stop(self):
        self.process.terminate()
        self.process.wait()


class UnreadMute(taqdesk.DesktopTest):
    def description(self, taq):
        """What the row says of unread messages and muting, after its presence and status."""
        row = self.contact_row(taq, ANNA)
        return ", ".join(part for part in row.description.split(", ")
                         if part.startswith("непрочитанные сообщения") or part == "без звука")

    def card_texts(self, taq):
        return [w.name for w in taq.windows()
                if w is not None and w.name.startswith(ANNA + ":") and "showing" in states(w)]

    def send(self, text):
        # A message is announced when it is newer than the last one, to the second.
        last = self.service.messages(ANNA_ID, 1)
        if last:
            wait_for("the service's clock past the last message", lambda: int(time.time()) > last[-1]["date"])
        self.service.control("/message", account=self.login, text=text, **{"from": ANNA_ID})

    def toggle_mute(self, taq):
        """Right-clicks the row and picks "Без звука", the contact menu's second item, by keys (the
        menu's items are not on the accessibility bus while it is open)."""
        def taq_windows():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "taq"],
                                   capture_output=True, text=True).stdout.split()
            return set(found)
        before = taq_windows()
        click(self.contact_row(taq, ANNA), button=3)
        wait_for("the contact menu open", lambda: taq_windows() - before)
        key("Down", "Down", "Return")
        wait_for("the contact menu closed", lambda: not (taq_windows() - before))

    def test_counts_and_mute(self):
        monitor = LauncherMonitor()
        self.addCleanup(monitor.stop)
        taq = self.start_taq()
        self.assertEqual(self.description(taq), "")
        listener = taqdesk.Listener()
        self.addCleanup(lambda: listener.process.poll() is None and listener.stop())
        wait_for("the recording under way", lambda: listener.seconds() > 0.5)

        for n in range(1, 3):
            self.send(f"Сообщение {n}")
            wait_for(f"message {n} heard", lambda: listener.heard() == n, timeout=20)
        wait_for("two unread on the row", lambda: self.description(taq) == "непрочитанные сообщения: 2")
        wait_for("the launcher's count 2", lambda: monitor.updates()[-1:] == [(2, True)])
        self.assertEqual(monitor.updates(), [(1, True), (2, True)])
        taqdesk.screenshot("unread_badge")

        # Muted: the third comes quietly but is counted.
        self.toggle_mute(taq)
        wait_for("the row says it is muted",
                 lambda: self.description(taq) == "непрочитанные сообщения: 2, без звука")
        quiet_sent = listener.seconds()
        self.send("Тихое сообщение")
        wait_for("three unread on the row",
                 lambda: self.description(taq) == "непрочитанные сообщения: 3, без звука")
        wait_for("the launcher's count 3", lambda: monitor.updates()[-1:] == [(3, True)])
        taqdesk.screenshot("muted_row")

        # Unmuted: the fourth is heard and carded; the third never was.
        self.toggle_mute(taq)
        wait_for("the row no longer muted", lambda: self.description(taq) == "непрочитанные сообщения: 3")
        loud_sent = listener.seconds()
        self.send("Громкое сообщение")
        wait_for("the fourth heard", lambda: listener.heard() >= 3, timeout=20)
        # The third sound heard is the fourth message's: none began while the muted one came.
        self.assertFalse([t for t in listener.starts() if quiet_sent <= t < loud_sent], listener.starts())
        self.assertGreaterEqual(listener.starts()[2], loud_sent, listener.starts())
        wait_for("the fourth's card", lambda: any("Громкое сообщение" in t for t in self.card_texts(taq)))
        self.assertFalse(any("Тихое сообщение" in t for t in self.card_texts(taq)), self.card_texts(taq))
        wait_for("four unread on the row", lambda: self.description(taq) == "непрочитанные сообщения: 4")
        self.assertEqual(listener.heard(), 3)

        # Muted again and kept over a restart.
        self.toggle_mute(taq)
        wait_for("muted again", lambda: "без звука" in self.description(taq))
        self.assertEqual(taq.stop(), 0)
        with open(os.path.join(taq.data, "users.xml"), encoding="utf-8") as users:
            self.assertRegex(users.read(), rf'<User UID="{ANNA_ID}"[^>]* Muted="true"')
        again = self.start_taq(home=taq.home)
        wait_for("still muted and unread after the restart",
                 lambda: self.description(again) == "непрочитанные сообщения: 4, без звука")

        # Opening the chat shows "Новые сообщения" above the first of the four and reads them:
        # the count and the launcher's number go.
        click(self.contact_row(again, ANNA), double=True)
        chat = again.window("Taq | Окно сообщений")
        view = wait_find("the conversation", lambda: chat, role="text", name="Сообщения", showing=True)
        wait_for("the line in the conversation", lambda: "Новые сообщения" in text_of(view))
        shown = text_of(view)
        self.assertEqual(shown.count("Новые сообщения"), 1, shown)
        self.assertLess(shown.index("Новые сообщения"), shown.index("Сообщение 1"), shown)
        taqdesk.screenshot("new_messages_line")
        wait_for("nothing unread on the row", lambda: self.description(again) == "без звука")
        wait_for("the launcher's count taken back", lambda: monitor.updates()[-1:] == [(0, False)])
        listener.stop()
        self.assertEqual(again.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
