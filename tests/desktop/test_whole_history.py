"""The whole history on a fresh data folder: after signing in the program fills its archive by
itself, so "Поиск по истории" finds a word of a long conversation's first message (far older than
anything the start or a chat loads) and says under its results that it searched the whole
history."""

import json
import os
import sqlite3
import tempfile

import taqdesk
from taqdesk import click, key, wait_find, wait_for

OWN = "Archive1.db"  # the signed-in account of the desktop world has the id 1
FIRST = "Помнишь черёмуху у старого моста?"


def long_world():
    with open(taqdesk.WORLD, encoding="utf-8") as f:
        world = json.load(f)
    world["accounts"][0]["dialogs"] += [
        {"with": 12, "messages": [{"from": "peer", "text": FIRST, "ago": 200000000}]},
        {"with": 12, "generate": 2700, "messages": [{"from": "me", "text": "Увидимся", "ago": 7200}]},
    ]
    handle, path = tempfile.mkstemp(prefix="taq-long-world.", suffix=".json")
    with os.fdopen(handle, "w", encoding="utf-8") as f:
        json.dump(world, f, ensure_ascii=False)
    return path


def held(path, word):
    if not os.path.exists(path):
        return 0
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
        return db.execute("SELECT count(*) FROM messages WHERE text LIKE ?", (f"%{word}%",)).fetchone()[0]


class WholeHistory(taqdesk.DesktopTest):
    world = long_world()

    def test_search_finds_the_first_message(self):
        taq = self.start_taq()
        own = os.path.join(taq.data, "Archive", OWN)
        row = self.contact_row(taq, "Анна Смирнова")
        wait_for("the first message archived", lambda: held(own, "черёмух") == 1, timeout=120)

        click(row)
        key("ctrl+shift+f")
        search = taq.window("Поиск по истории")
        wait_find("the coverage line", lambda: search, role="label", name="Поиск по всей истории",
                  showing=True)
        box = wait_find("the query box", lambda: search, name="Слова для поиска", showing=True)
        click(box)
        taqdesk.type_text("черёмух")
        wait_find("the hit", lambda: search, showing=True,
                  predicate=lambda a: "черёмух" in (a.name or ""))
        taqdesk.screenshot("whole_history_search")
        key("Escape")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    try:
        taqdesk.main()
    finally:
        os.unlink(WholeHistory.world)
