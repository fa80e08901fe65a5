"""Popup cards and a full-screen program that has the focus, under a real window manager: with
"Показывать поверх полноэкранных приложений" off a card keeps below the program; switched on in
the settings window, the next card shows over it."""

import subprocess
import time

import taqdesk
from taqdesk import do_action, extents, states, wait_find, wait_for, xdotool


def pixel(path, x, y):
    return subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-format", "%[pixel:p{0,0}]", "info:"],
                          check=True, capture_output=True, text=True).stdout.strip()


class FullScreen(taqdesk.DesktopTest):
    def full_screen_program(self):
        """Another program's window, full screen and focused, as a film or a game would be."""
        program = subprocess.Popen(["xmessage", "-bg", "#203040", "-fg", "#203040", "Фильм"])
        self.addCleanup(program.wait, 10)
        self.addCleanup(program.terminate)
        window = wait_for("the full-screen program's window",
                          lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                                 capture_output=True, text=True).stdout.split())[0]
        subprocess.run(["wmctrl", "-i", "-r", window, "-b", "add,fullscreen"], check=True)
        screen = tuple(int(v) for v in xdotool("getdisplaygeometry").split())

        def covers_the_screen():
            geometry = xdotool("getwindowgeometry", window)
            return f"Geometry: {screen[0]}x{screen[1]}" in geometry
        wait_for("the program full screen", covers_the_screen)
        self.focus(window)
        return window

    def focus(self, window):
        xdotool("windowactivate", "--sync", window)
        wait_for("the full-screen program focused", lambda: xdotool("getactivewindow").strip() == window)

    def card_at_rest(self, taq, text):
        """The card whose text starts so, once it has slid in to its place."""
        card = wait_for(f"the card \"{text}\"", lambda: next(
            (w for w in taq.windows() if w.name.replace("\n", " ").startswith(text) and "showing" in states(w)),
            None))
        # It slides in from beyond the screen's right edge until all of it is on the screen.
        screen_width = int(xdotool("getdisplaygeometry").split()[0])
        wait_for("the card at rest", lambda: extents(card)[0] == screen_width - 260, timeout=20)
        return card

    def shows_over(self, card, before):
        """Whether the card's pixels are on the screen (else the full-screen program's are)."""
        x, y, width, height = extents(card)
        now = taqdesk.screenshot("fullscreen_now")
        return pixel(now, x + width // 2, y + height // 2) != pixel(before, x + width // 2, y + height // 2)

    def test_cards_over_full_screen_only_when_wanted(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")

        # The setting off: a card keeps below the focused full-screen program.
        window = self.full_screen_program()
        before = taqdesk.screenshot("fullscreen_before")
        self.service.control("/message", account=self.login, **{"from": 10, "text": "Первое сообщение"})
        card = self.card_at_rest(taq, "Анна Смирнова: Первое")
        self.assertFalse(self.shows_over(card, before))

        # Switched on in the settings window ("Оповещение", the page it opens on).
        main = self.main_window(taq)
        settings_button = wait_find("the settings button", lambda: main, role="push button", name="Настройки")
        do_action(settings_button, "Press")
        settings = taq.window("Настройки Taq")
        box = wait_find("the full-screen box", lambda: settings, role="check box",
                        name="Показывать поверх полноэкранных приложений", showing=True)
        do_action(box, "Toggle")
        wait_for("the box ticked", lambda: "checked" in states(box))
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True)

        self.focus(window)
        before = taqdesk.screenshot("fullscreen_before")
        # A message is announced when it is newer than the last one announced, to the second.
        last = self.service.messages(10, 1)[-1]["date"]
        wait_for("the service's clock past the first message", lambda: int(time.time()) > last)
        self.service.control("/message", account=self.login, **{"from": 10, "text": "Второе сообщение"})
        card = self.card_at_rest(taq, "Анна Смирнова: Второе")
        self.assertTrue(self.shows_over(card, before))
        self.assertEqual(xdotool("getactivewindow").strip(), window)  # the card took no focus
        taqdesk.screenshot("card_over_full_screen")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
