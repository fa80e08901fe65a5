"""The three sounds as the sound server hears them: an incoming message, a sent message and a friend
coming online, ten times each in a row, and every one of them is recorded from the null sink's
monitor, each after the one before has ended."""

import time

import taqdesk
from taqdesk import click, key, text_of, type_text, wait_find, wait_for

PLAYS = 10


class Sounds(taqdesk.DesktopTest):
    def hear_each(self, listener, what, make_sound):
        """Makes the sound PLAYS times, each once the one before was heard to its end."""
        before = listener.heard()
        for play in range(PLAYS):
            make_sound(play)
            wait_for(f"{what} {play + 1} of {PLAYS} heard",
                     lambda: listener.heard() == before + play + 1, timeout=20)
        self.assertEqual(listener.heard(), before + PLAYS)
        # Each is a short sound, not a click or a sound that never ends.
        for length in listener.lengths()[before:]:
            self.assertTrue(0.05 <= length <= 2.0, listener.lengths())

    def test_each_sound_every_time(self):
        taq = self.start_taq()
        row = self.contact_row(taq, "Анна Смирнова")
        listener = taqdesk.Listener()
        self.addCleanup(lambda: listener.process.poll() is None and listener.stop())
        wait_for("the recording under way", lambda: listener.seconds() > 0.5)
        self.assertEqual(listener.heard(), 0)

        def message(play):
            # A message is announced when it is newer than the last one announced, to the
            # second: the next one is sent once the service's clock has passed the last one's.
            if play > 0:
                last = self.service.messages(11, 1)[-1]["date"]
                wait_for("the service's clock past the last message", lambda: int(time.time()) > last)
            self.service.control("/message", account=self.login, **{"from": 11, "text": f"Сообщение номер {play + 1}"})
        self.hear_each(listener, "an incoming message", message)

        click(row, double=True)
        chat = taq.window("Taq | Окно сообщений")
        box = wait_find("the input box", lambda: chat, role="text", name="Текст сообщения", showing=True)
        click(box)

        def send(play):
            text = f"Ответ {play + 1}"
            type_text(text)
            wait_for("the reply typed", lambda: text_of(box) == text, timeout=20)
            key("Return")
            wait_for("the input box emptied", lambda: text_of(box) == "", timeout=20)
        self.hear_each(listener, "a sent message", send)

        def comes_online(play):
            self.service.control("/presence", uid=12, online=False)
            self.service.control("/presence", uid=12, online=True)
        # Friends coming online sound once the first seconds after connecting are over; the
        # messages took longer than that.
        self.hear_each(listener, "a friend coming online", comes_online)

        self.assertEqual(len(listener.lengths()), 3 * PLAYS, listener.lengths())
        listener.stop()
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
