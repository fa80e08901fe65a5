"""The tray: the program's icon is in the desktop's tray, closing the main window hides it there,
and activating the icon brings the window back."""

import taqdesk
from taqdesk import click_at, key, states, wait_for


class Tray(taqdesk.DesktopTest):
    def test_close_to_tray_and_back(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")
        icon = wait_for("the tray icon", lambda: taqdesk.tray_icons())
        self.assertEqual(len(icon), 1, icon)
        x, y, width, height = icon[0]
        self.assertGreater(width * height, 0)

        # Alt+F4 (the window manager's close) on the main window only hides it.
        window = self.main_window(taq)
        taqdesk.click(window.getChildAtIndex(0))
        key("alt+F4")
        wait_for("the main window hidden", lambda: not taqdesk.visible_windows("^Taq$"))
        wait_for("the main window gone from the screen reader's view",
                 lambda: not any(w.name == "Taq" and "showing" in states(w) for w in taq.windows()))
        self.assertIsNone(taq.process.poll(), "closing the main window ended the program")
        taqdesk.screenshot("tray_hidden")

        click_at(x + width // 2, y + height // 2)
        wait_for("the main window back", lambda: taqdesk.visible_windows("^Taq$"))
        self.contact_row(taq, "Анна Смирнова")
        taqdesk.screenshot("tray_restored")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
