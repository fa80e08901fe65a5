"""Starting with the desktop: the program's XDG autostart entry names it (TryExec, so a desktop
skips the entry once the program is removed), unticking "Автозапуск с системой" in the settings
window removes the entry, and the next start leaves it removed."""

import os

import taqdesk
from taqdesk import click, states, wait_find, wait_for


def entry_lines(path):
    with open(path, encoding="utf-8") as entry:
        return entry.read().splitlines()


class Autostart(taqdesk.DesktopTest):
    def autostart_entry(self, taq):
        return os.path.join(taq.home, "config", "autostart", "taq.desktop")

    def autorun_box(self, taq):
        # The window opens on "Оповещение" the first time: the box is on "Общие".
        settings = lambda: taq.window("Настройки Taq")
        click(wait_find("the page \"Общие\"", settings, role="list item", name="Общие", showing=True))
        return wait_find("the autostart check box", settings, role="check box", name="Автозапуск с системой",
                         showing=True)

    def test_untick_removes_entry_for_good(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")
        entry = self.autostart_entry(taq)
        lines = wait_for("the autostart entry", lambda: os.path.exists(entry) and entry_lines(entry))
        executable = os.path.join(taqdesk.PROGRAM_DIR, "taq")
        self.assertIn("TryExec=" + executable, lines)
        self.assertIn(f'Exec="{executable}"', lines)

        click(wait_find("the settings button", lambda: self.main_window(taq), role="push button",
                        name="Настройки", showing=True))
        box = self.autorun_box(taq)
        self.assertIn("checked", states(box))
        click(box)
        wait_for("the autostart entry removed", lambda: not os.path.exists(entry))
        wait_for("the check box cleared", lambda: "checked" not in states(box))
        taqdesk.screenshot("autostart_off")
        taqdesk.key("Escape")
        wait_for("the settings window closed",
                 lambda: not any(w.name == "Настройки Taq" and "showing" in states(w) for w in taq.windows()))
        self.assertEqual(taq.stop(), 0)

        # Started again with the same settings, the program writes no entry.
        again = self.start_taq(home=taq.home)
        self.contact_row(again, "Анна Смирнова")
        self.assertFalse(os.path.exists(entry))
        click(wait_find("the settings button", lambda: self.main_window(again), role="push button",
                        name="Настройки", showing=True))
        self.assertNotIn("checked", states(self.autorun_box(again)))
        self.assertEqual(again.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
