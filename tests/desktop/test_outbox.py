"""A message sent while the service drops every send shows that it waits (its icon's hint, read
through the accessibility bus), the view's menu on it sends it again once the service is back,
and it reaches the service once; one that still waits when the program ends goes out once at the
next start. A draft typed and left in the box comes back after the program ended."""

import json
import os
import re
import subprocess

import taqdesk
from taqdesk import click, click_at, key, text_of, type_into, wait_for, wait_find
import pyatspi

ANNA = 10
FIRST = "test lost"
SECOND = "после перезапуска"
DRAFT = "недописанное слово"
HINT = re.compile(r"^Не отправлено, повтор через \d+ с$")
STATE_WORDS = re.compile(r"^(Отправляется|Не отправлено|Не прочитано|Прочитано) Я \(")


def program_windows():
    """The program's mapped X windows (a popup menu is one)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "taq"], capture_output=True,
                           text=True).stdout.split()
    return set(found)


class Outbox(taqdesk.DesktopTest):
    def held(self, text):
        return [m for m in self.service.messages(ANNA, 30) if m["text"] == text and m["from"] == 1]

    def drop_sends(self):
        self.service.control("/fault", fault="drop", method="messages.send", account=self.login, count=100000)

    def open_chat(self, taq):
        click(self.contact_row(taq, "Анна Смирнова"), double=True)
        chat = taq.window("Taq | Окно сообщений")
        box = wait_find("the input box", lambda: chat, role="text", name="Текст сообщения", showing=True)
        view = wait_find("the conversation", lambda: chat, role="text", name="Сообщения", showing=True)
        return chat, box, view

    def icon_of(self, view, text):
        """The screen point of the state icon in the header of the newest message of that text."""
        shown = text_of(view)
        body = shown.rfind(text)
        self.assertGreaterEqual(body, 0, shown[-500:])
        # The header's line before the body begins with the icon, read as the state's words;
        # every character of the words lies in the icon's box.
        icon = shown.rfind("\n", 0, body - 1) + 1
        self.assertRegex(shown[icon:body], STATE_WORDS)
        x, y, width, height = view.queryText().getCharacterExtents(icon, pyatspi.DESKTOP_COORDS)
        return x + max(width, 1) // 2, y + max(height, 1) // 2

    def hint_at(self, taq, point, timeout=10):
        """Rests the pointer on the point and reads the tooltip that appears (None: none did)."""
        taqdesk.xdotool("mousemove", "--sync", point[0] + 40, point[1] + 40)
        taqdesk.xdotool("mousemove", "--sync", *point)

        def tooltip():
            for window in taq.windows():
                if window is not None and window.getRoleName() == "tool tip" and window.name:
                    return window.name
            return None
        try:
            return wait_for("the icon's hint", tooltip, timeout=timeout)
        except AssertionError:
            return None

    def test_waits_then_arrives_once(self):
        taq = self.start_taq()
        chat, box, view = self.open_chat(taq)
        self.drop_sends()
        click(box)
        type_into(box, FIRST)
        key("Return")
        wait_for("the input box emptied", lambda: text_of(box) == "")
        icon = self.icon_of(view, FIRST)
        def waiting_hint():
            hint = self.hint_at(taq, icon)
            return hint if hint and HINT.match(hint) else None
        hint = wait_for("the hint of a message that waits", waiting_hint)
        taqdesk.screenshot("outbox_waiting")
        self.assertEqual(self.held(FIRST), [])

        # The menu on the message while it waits; with the service back, its first entry
        # ("Отправить снова") sends the message now. A popup menu is not among the windows of the
        # accessibility tree: it is worked with the keys, as it opens with the keyboard's focus.
        before = program_windows()
        click_at(*icon, button=3)
        wait_for("the menu open", lambda: program_windows() - before)
        taqdesk.screenshot("outbox_menu")
        self.service.control("/clear-faults")
        key("Down", "Return")
        wait_for("the message at the service", lambda: self.held(FIRST))
        wait_for("the hint gone", lambda: self.hint_at(taq, icon, timeout=3) is None, timeout=30)

        # Another waits when the program ends; the next start sends it once.
        self.drop_sends()
        click(box)
        type_into(box, SECOND)
        key("Return")
        outbox = os.path.join(taq.data, "Outbox1.json")
        wait_for("the message in the outbox file", lambda: SECOND in open(outbox, encoding="utf-8").read())
        wait_for("a try of it made", lambda: any(m["text"] == SECOND and m["tries"] > 0 for m in
                                                 json.load(open(outbox, encoding="utf-8"))["messages"]))
        self.assertEqual(taq.stop(), 0)
        self.service.control("/clear-faults")
        again = self.start_taq(home=taq.home)
        self.contact_row(again, "Анна Смирнова")
        wait_for("the waiting message at the service", lambda: self.held(SECOND))
        again.wait_trace("End apiExecute")
        self.assertEqual(again.stop(), 0)
        self.assertEqual(len(self.held(FIRST)), 1)
        self.assertEqual(len(self.held(SECOND)), 1)

    def test_draft_comes_back(self):
        taq = self.start_taq()
        chat, box, view = self.open_chat(taq)
        click(box)
        type_into(box, DRAFT)
        self.assertEqual(taq.stop(), 0)
        again = self.start_taq(home=taq.home)
        chat, box, view = self.open_chat(again)
        wait_for("the draft back in the box", lambda: text_of(box) == DRAFT)
        taqdesk.screenshot("outbox_draft")
        self.assertEqual(again.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
