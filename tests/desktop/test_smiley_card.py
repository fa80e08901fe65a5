"""A friend's message ":) Привет" arrives while no chat is open: its card slides in and comes to rest
inside the screen's work area, clicking it opens the chat, and the chat shows a smiley picture in place
of ":)" (a screen reader reads the picture as its code, both of whose characters lie in the
picture's one box). The chats window's
caption on the X server is exactly its own. The message sound is heard from the sound server."""

import pyatspi

import taqdesk
from taqdesk import click, extents, states, text_of, wait_for, wait_find


class SmileyCard(taqdesk.DesktopTest):
    def test_card_opens_the_chat_with_a_smiley(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")
        listener = taqdesk.Listener()
        self.addCleanup(listener.stop)
        wait_for("the recording under way", lambda: listener.seconds() > 0.5)
        self.service.control("/message", account=self.login, text=":) Привет", **{"from": 10})

        def card():
            for window in taq.windows():
                if window is not None and window.name.startswith("Анна Смирнова:") \
                        and "showing" in states(window):
                    return window
            return None
        shown = wait_for("the message card", card)
        self.assertIn(":) Привет", shown.name)

        # It slides in from beyond the screen's right edge; at rest it stays where it is.
        last = [None]

        def at_rest():
            now = extents(shown)
            still = now == last[0]
            last[0] = now
            return now if still else None
        x, y, width, height = wait_for("the card at rest", at_rest, interval=0.3)
        area_x, area_y, area_width, area_height = taqdesk.work_area()
        self.assertGreater(width * height, 0)
        self.assertTrue(area_x <= x and x + width <= area_x + area_width
                        and area_y <= y and y + height <= area_y + area_height,
                        f"card {x, y, width, height} outside the work area "
                        f"{area_x, area_y, area_width, area_height}")
        taqdesk.screenshot("smiley_card")
        wait_for("the message sound heard", lambda: listener.heard() >= 1)

        click(shown)
        chat = taq.window("Taq | Окно сообщений")
        wait_for("the chats window's exact caption", lambda: taqdesk.visible_windows(r"^Taq \| Окно сообщений$"))
        view = wait_find("the conversation", lambda: chat, role="text", name="Сообщения", showing=True)

        def smiley_box():
            at = text_of(view).find(":) Привет")
            if at < 0:
                return None
            text = view.queryText()
            colon, bracket = (tuple(text.getCharacterExtents(at + i, pyatspi.DESKTOP_COORDS)) for i in (0, 1))
            return colon if colon == bracket and colon[2] > 0 else None
        wait_for("a smiley in place of \":)\"", smiley_box)
        self.assertNotIn("\ufffc", text_of(view))
        taqdesk.screenshot("smiley_chat")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
