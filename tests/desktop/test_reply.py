"""A reply typed with real keys in a chat opened from the contact list reaches the service once and
shows as confirmed: once the friend reads it, its grey text turns plain, which only a message that
carries the service's id can do."""

import taqdesk
from taqdesk import click, find, key, text_of, type_text, wait_for, wait_find

REPLY = "Привет, Анна! Встречаемся в семь у метро"


def text_colour_at(view, offset):
    attributes, _, _ = view.queryText().getAttributeRun(offset, True)
    return dict(part.split(":", 1) for part in attributes if ":" in part).get("fg-color")


class Reply(taqdesk.DesktopTest):
    def test_reply_typed_and_confirmed(self):
        taq = self.start_taq()
        row = self.contact_row(taq, "Анна Смирнова")
        click(row, double=True)

        chat = taq.window("Taq | Окно сообщений")
        box = wait_find("the input box", lambda: chat, role="text", name="Текст сообщения", showing=True)
        view = wait_find("the conversation", lambda: chat, role="text", name="Сообщения", showing=True)
        click(box)
        type_text(REPLY)
        wait_for("the reply typed", lambda: text_of(box) == REPLY, timeout=20)
        key("Return")

        def held_by_service():
            sent = [m for m in self.service.messages(10) if m["text"] == REPLY and m["from"] == 1]
            return sent
        sent = wait_for("the reply at the service", held_by_service)
        self.assertEqual(len(sent), 1, sent)
        wait_for("the input box emptied", lambda: text_of(box) == "")
        offset = wait_for("the reply in the conversation",
                          lambda: (text_of(view).rfind(REPLY) + 1) or None) - 1
        grey = text_colour_at(view, offset)
        self.assertIsNotNone(grey)
        taqdesk.screenshot("reply_sent")

        # The friend reads it: the mark reaches the message by the service's id.
        self.service.control("/read", account=self.login, mid=sent[0]["mid"])
        wait_for("the read reply drawn plain", lambda: text_colour_at(view, offset) != grey)
        self.assertEqual(len(held_by_service()), 1)
        taqdesk.screenshot("reply_read")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
