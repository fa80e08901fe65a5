"""The settings window through a screen reader's actions: a check box ticked off with its
accessible "Toggle" (no click, no key) changes the setting itself, which the main window's
sound button shows at once and Options.xml holds once the program has ended."""

import os
import xml.etree.ElementTree as ElementTree

import taqdesk
from taqdesk import click, do_action, states, wait_for, wait_find


def saved_option(data_folder, name):
    """The text of an option's element in Options.xml (names match whatever their case)."""
    path = os.path.join(data_folder, "Options.xml")
    for element in ElementTree.parse(path).getroot().iter():
        if element.tag.lower() == name.lower():
            return element.text
    return None


class Settings(taqdesk.DesktopTest):
    def test_sound_switch_toggled_by_its_accessible_action(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")
        main = self.main_window(taq)
        sound_button = wait_find("the sound button", lambda: main, name="Вкл./Выкл. звуки")
        self.assertNotIn("checked", states(sound_button))  # sounds on: the button is released

        do_action(wait_find("the settings button", lambda: main, name="Настройки", role="push button"), "Press")
        window = taq.window("Настройки Taq")
        pages = wait_find("the pages list", lambda: window, name="Разделы настроек")
        sounds_page = wait_find("the row \"Звуки\"", lambda: pages, name="Звуки")
        click(sounds_page)
        box = wait_find("the box \"Проигрывать звуки\"", lambda: window, role="check box",
                        name="Проигрывать звуки", showing=True)
        self.assertIn("checked", states(box))
        taqdesk.screenshot("settings_sounds_on")

        do_action(box, "Toggle")
        wait_for("the box unticked", lambda: "checked" not in states(box))
        # The setting changed, not only the box: the main window's button follows it.
        wait_for("the sound button pressed", lambda: "checked" in states(sound_button))
        taqdesk.screenshot("settings_sounds_off")

        self.assertEqual(taq.stop(), 0)
        self.assertEqual(saved_option(taq.data, "UseSound"), "False")


if __name__ == "__main__":
    taqdesk.main()
