"""A popup card reaches a screen reader: when a message comes in for a chat the user is not
looking at, a notification appears on the accessibility bus with the card's text, and no
character of its own (object or frame markers) is in it."""

import taqdesk
from taqdesk import wait_for

TEXT = "Ты уже дома?"


class PopupAnnounced(taqdesk.DesktopTest):
    def test_incoming_message_is_announced(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")
        heard = taqdesk.AccessibleEvents("object:state-changed:showing")
        self.addCleanup(heard.close)
        self.service.control("/message", account=self.login, **{"from": 10, "text": TEXT})

        event = heard.wait_for("a notification shown",
                               lambda kind, role, name, shown: role == "notification" and shown == 1)
        _, _, name, _ = event
        self.assertEqual(name, "Анна Смирнова:\n" + TEXT)
        self.assertFalse(set(name) & {"\ufffc", "\ufdd0", "\ufdd1"}, repr(name))
        # The card stays on the bus, named, while it is on the screen.
        card = wait_for("the card on the bus", lambda: next(
            (w for w in taq.windows() if w.getRoleName() == "notification" and w.name == name), None))
        self.assertIn("showing", taqdesk.states(card))
        taqdesk.screenshot("popup_announced")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
