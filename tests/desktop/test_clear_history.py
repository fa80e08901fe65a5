"""Clearing the history on the computer: after "Да" to "Очистить историю на компьютере" no archive
file of another account and no set-aside copy of a damaged archive is left in the data folder,
the signed-in account's archive is emptied, and it goes on recording."""

import glob
import os
import sqlite3

import taqdesk
from taqdesk import click, wait_find, wait_for

OWN = "Archive1.db"  # the signed-in account of the desktop world has the id 1


def archive_files(folder):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "Archive*")))


def messages_in(path):
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
        return db.execute("SELECT count(*) FROM messages").fetchone()[0]


class ClearHistory(taqdesk.DesktopTest):
    def test_clear_deletes_every_archive_file(self):
        taq = self.start_taq()
        folder = os.path.join(taq.data, "Archive")
        self.contact_row(taq, "Анна Смирнова")
        own = os.path.join(folder, OWN)
        self.service.control("/message", account=self.login, **{"from": 10, "text": "до очистки"})
        wait_for("the message archived", lambda: os.path.exists(own) and messages_in(own) > 0)
        left_before = ["Archive7.db", "Archive7.db-wal", "Archive7.db.bad-20260101-000000",
                       OWN + ".bad-20260102-000000", OWN + ".bad-20260102-000000-wal"]
        for name in left_before:
            with open(os.path.join(folder, name), "wb") as f:
                f.write("старая переписка".encode("utf-8"))
        with open(os.path.join(folder, "notes.txt"), "wb") as f:
            f.write(b"not an archive")

        click(wait_find("the settings button", lambda: self.main_window(taq), role="push button",
                        name="Настройки", showing=True))
        settings = taq.window("Настройки Taq")
        click(wait_find("the general page", lambda: settings, role="list item", name="Общие", showing=True))
        click(wait_find("the clear button", lambda: settings, role="push button",
                        name="Очистить историю на компьютере", showing=True))
        # The question is a window of its own (named "Taq", as the main window is).
        yes = wait_find("the question's yes", taq.app, role="push button", name="Да", showing=True)
        taqdesk.screenshot("clear_history_question")
        click(yes)

        wait_for("the other archive files deleted",
                 lambda: not set(left_before) & set(archive_files(folder)))
        self.assertTrue(os.path.exists(os.path.join(folder, "notes.txt")))
        self.assertEqual([n for n in archive_files(folder) if not n.endswith(("-wal", "-shm"))], [OWN])
        wait_for("the own archive emptied", lambda: messages_in(own) == 0)

        # It goes on recording: a message from the friend lands in it.
        self.service.control("/message", account=self.login, **{"from": 10, "text": "после очистки"})
        wait_for("the new message archived", lambda: messages_in(own) == 1, timeout=60)
        taqdesk.key("Escape")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
