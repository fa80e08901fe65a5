"""A friend whose name, status and unread messages are 100,000 characters each: the program starts
and stays usable. The contact list shows the name cut with "…", the chat opened from it shows the
whole messages, the program answers the keyboard, and a session end (SIGTERM) ends it cleanly."""

import json
import os
import tempfile

import taqdesk
from taqdesk import click, key, text_of, wait_for, wait_find

LENGTH = 100000
NAME_BOUND = 256  # core/uTextBound.h


def long_world(path):
    with open(taqdesk.WORLD, encoding="utf-8") as source:
        world = json.load(source)
    words = "текст " * (LENGTH // 6)
    world["people"].append({"uid": 20, "first_name": "Ж" * LENGTH, "last_name": "З" * LENGTH, "online": True,
                            "statuses": [{"text": words, "ago": 600}]})
    account = world["accounts"][0]
    account["friends"].append(20)
    account["dialogs"].append({"with": 20, "messages": [
        {"from": 20, "text": "М" * LENGTH, "ago": 60, "read": False},
        {"from": 20, "text": words, "ago": 50, "read": False}]})
    with open(path, "w", encoding="utf-8") as out:
        json.dump(world, out, ensure_ascii=False)


class LongTexts(taqdesk.DesktopTest):
    @classmethod
    def setUpClass(cls):
        folder = tempfile.mkdtemp(prefix="taq-desktop-world.")
        cls.world = os.path.join(folder, "long-world.json")
        long_world(cls.world)

    def test_long_name_status_and_messages(self):
        taq = self.start_taq()
        shown = "Ж" * (NAME_BOUND - 1) + "…"
        row = self.contact_row(taq, shown)
        taqdesk.screenshot("long_name_row")
        click(row, double=True)
        chat = taq.window("Taq | Окно сообщений")
        view = wait_find("the conversation", lambda: chat, role="text", name="Сообщения", showing=True)
        wait_for("the long messages drawn", lambda: "М" * LENGTH in text_of(view) and
                 text_of(view).count("текст") >= LENGTH // 6)
        self.assertNotIn("Ж" * NAME_BOUND, text_of(view))
        taqdesk.screenshot("long_messages_chat")
        # The keyboard still reaches the program: Ctrl+W closes the page.
        key("ctrl+w")
        wait_for("the chat page closed", lambda: "showing" not in taqdesk.states(chat) or
                 taqdesk.find(chat, role="text", name="Сообщения", showing=True) is None)
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
