"""The profile card under a real window manager: resting the mouse on a contact brings the card up
beside the whole list (its scroll bar included) at the row's top; once the mouse has left and the
card has hidden, the next rest brings it up beside the list again, every time. (A window manager
places a tool window that is shown again where it likes, often at the screen's left edge.)"""

import taqdesk
from taqdesk import extents, find, hover, states, wait_for, xdotool


class Card(taqdesk.DesktopTest):
    def card(self, taq, name):
        return taq.window(name)

    def card_hidden(self, taq, name):
        return not any(w.name == name and "showing" in states(w) for w in taq.windows())

    def test_card_beside_the_list_every_time(self):
        taq = self.start_taq()
        main = self.main_window(taq)
        rows = {name: self.contact_row(taq, name) for name in ("Анна Смирнова", "Борис Кузнецов")}
        tree = wait_for("the contact list", lambda: find(
            main, name="Контакты", showing=True,
            predicate=lambda node: node.getRoleName() in ("tree table", "tree", "table")))
        list_x, list_y, list_width, list_height = extents(tree)
        screen_width, screen_height = (int(v) for v in xdotool("getdisplaygeometry").split())

        # A place for the mouse away from the list and from where a card can stand.
        main_x, _, main_width, _ = extents(main)
        away = (5, screen_height - 5) if main_x + main_width // 2 > screen_width // 2 else (screen_width - 5, 5)

        for round_ in range(6):
            name = ("Анна Смирнова", "Борис Кузнецов")[round_ % 2]
            row_x, row_y, row_width, row_height = extents(rows[name])
            hover(rows[name])
            card = self.card(taq, name)

            def beside():
                x, y, width, height = extents(card)
                on_the_right = x == list_x + list_width
                on_the_left = x + width == list_x
                return (on_the_right or on_the_left) and y == row_y and (x, y, width, height)
            try:
                placed = wait_for(f"the card of {name} beside the list at its row (round {round_ + 1})", beside,
                                  timeout=20)
            except AssertionError:
                raise AssertionError(f"round {round_ + 1}: the card stands at {extents(card)}, the list at "
                                     f"{(list_x, list_y, list_width, list_height)}, the row's top at {row_y}")
            if round_ == 0:
                taqdesk.screenshot("card_beside_list")
            # Beside the list, not over any of it.
            x, _, width, _ = placed
            self.assertTrue(x >= list_x + list_width or x + width <= list_x, placed)

            xdotool("mousemove", "--sync", *away)
            wait_for(f"the card of {name} hidden (round {round_ + 1})", lambda: self.card_hidden(taq, name))
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
