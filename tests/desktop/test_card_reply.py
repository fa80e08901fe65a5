"""A friend's message is answered from its card with real keys: "Ответить" opens a reply box in the
card that takes the keyboard, Enter sends the typed answer (the sent sound is heard, the service
holds it once, the card goes) without the chats window showing. A second card's box closes on Esc
with nothing sent and the card stays; a click on its text opens the chat, where the answer stands.
An answer sent while the service drops every send waits in the outbox and arrives once it is back."""

import os
import time

import taqdesk
from taqdesk import click, extents, find, key, states, text_of, type_text, wait_for, wait_find

ANSWER = "Уже еду, буду в семь"
DRAFT = "Не отправлять"


def gone(window):
    """Whether a window is no longer showing, or no longer there at all."""
    try:
        return "showing" not in states(window)
    except Exception:
        return True


class CardReply(taqdesk.DesktopTest):
    def card(self, taq, text):
        """The showing card of Анна's message with this text, once it has come to rest."""
        def lookup():
            for window in taq.windows():
                if window is not None and window.name.startswith("Анна Смирнова:") and text in window.name \
                        and "showing" in states(window):
                    return window
            return None
        shown = wait_for(f"the card of \"{text}\"", lookup)
        last = [None]

        def at_rest():
            now = extents(shown)
            still = now == last[0]
            last[0] = now
            return still
        wait_for("the card at rest", at_rest, interval=0.3)
        return shown

    def open_box(self, card):
        link = wait_find("the card's Ответить link", lambda: card, role="push button", name="Ответить",
                         showing=True)
        # The pointer may still rest where the last card's link was: xdotool's synchronous move
        # waits for motion that would never come, so the pointer first goes elsewhere.
        taqdesk.xdotool("mousemove", "--sync", 10, 10)
        click(link)
        box = wait_find("the reply box", lambda: card, role="text", name="Ответ", showing=True)
        wait_for("the reply box has the keyboard", lambda: "focused" in states(box))
        return box

    def answers(self):
        return [m for m in self.service.messages(10) if m["from"] == 1 and m["text"] in (ANSWER, DRAFT)]

    def test_answer_from_the_card(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")
        listener = taqdesk.Listener()
        self.addCleanup(lambda: listener.process.poll() is None and listener.stop())
        wait_for("the recording under way", lambda: listener.seconds() > 0.5)

        self.service.control("/message", account=self.login, text="Ты где? Мы уже на месте", **{"from": 10})
        card = self.card(taq, "Ты где?")
        wait_for("the message sound heard", lambda: listener.heard() >= 1)
        heard = listener.heard()
        box = self.open_box(card)
        type_text(ANSWER)
        wait_for("the answer typed", lambda: text_of(box) == ANSWER, timeout=20)
        taqdesk.screenshot("card_reply_box")
        key("Return")

        sent = wait_for("the answer at the service", self.answers)
        self.assertEqual([m["text"] for m in sent], [ANSWER])
        wait_for("the sent sound heard", lambda: listener.heard() > heard, timeout=20)
        wait_for("the card gone", lambda: gone(card), timeout=20)
        self.assertEqual(taqdesk.visible_windows(r"^Taq \| Окно сообщений$"), [])

        # A second message: its box closes on Esc with nothing sent, the card stays a card.
        last = self.service.messages(10, 1)[-1]["date"]
        wait_for("the service's clock past the last message", lambda: int(time.time()) > last)
        self.service.control("/message", account=self.login, text="Купи хлеба по дороге", **{"from": 10})
        card = self.card(taq, "Купи хлеба")
        box = self.open_box(card)
        type_text(DRAFT)
        wait_for("the draft typed", lambda: text_of(box) == DRAFT, timeout=20)
        key("Escape")
        wait_for("the box closed", lambda: "showing" not in states(box))
        link = wait_find("the link back", lambda: card, role="push button", name="Ответить", showing=True)
        self.assertIn("showing", states(card))
        wait_for("the keyboard back at the main window", lambda: "active" in states(self.main_window(taq)))
        self.assertEqual([m["text"] for m in self.answers()], [ANSWER])

        # A click on the card's text, above the link, opens the chat as on every card.
        x, y, width, _ = extents(card)
        link_y = extents(link)[1]
        taqdesk.click_at(x + width - 60, (y + link_y) // 2)
        chat = taq.window("Taq | Окно сообщений")
        view = wait_find("the conversation", lambda: chat, role="text", name="Сообщения", showing=True)
        wait_for("the answer in the chat", lambda: ANSWER in text_of(view))
        self.assertNotIn(DRAFT, text_of(view))
        self.assertEqual([m["text"] for m in self.answers()], [ANSWER])
        listener.stop()
        self.assertEqual(taq.stop(), 0)


    def test_answer_waits_in_the_outbox(self):
        taq = self.start_taq()
        self.contact_row(taq, "Анна Смирнова")
        self.service.control("/message", account=self.login, text="Ты где? Мы уже на месте", **{"from": 10})
        card = self.card(taq, "Ты где?")
        self.service.control("/fault", fault="drop", method="messages.send", account=self.login, count=100000)
        box = self.open_box(card)
        type_text(ANSWER)
        wait_for("the answer typed", lambda: text_of(box) == ANSWER, timeout=20)
        key("Return")
        outbox = os.path.join(taq.data, "Outbox1.json")
        wait_for("the answer in the outbox file",
                 lambda: os.path.exists(outbox) and ANSWER in open(outbox, encoding="utf-8").read())
        self.assertEqual(self.answers(), [])
        self.service.control("/clear-faults")
        sent = wait_for("the answer at the service", self.answers)
        self.assertEqual([m["text"] for m in sent], [ANSWER])
        self.assertEqual(taq.stop(), 0)
        self.assertEqual([m["text"] for m in self.answers()], [ANSWER])

if __name__ == "__main__":
    taqdesk.main()
