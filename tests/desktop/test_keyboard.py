"""A day with the keyboard alone, heard through the focus events a screen reader follows: signing
in, finding a friend with the filter and opening the chat from the list with Enter, sending a
message, switching chat tabs back and forth, attaching a video and a photo from the pickers with
Enter, opening the message history and closing it with Esc. Nothing is clicked."""

import taqdesk
from taqdesk import find, key, states, text_of, type_text, wait_for, wait_find

MESSAGE = "Борис, до встречи в субботу"


def named(name):
    return lambda node: node.name == name


class Keyboard(taqdesk.DesktopTest):
    def test_keys_only(self):
        focus = taqdesk.Focus()
        self.addCleanup(focus.close)
        taq = self.start_taq(signed_in=False)

        # Sign in: the login box has the focus, Tab goes on to the password, Enter connects.
        sign_in = taq.window("Авторизация")
        login = wait_find("the login box", lambda: sign_in, role="text", name="Аккаунт пользователя",
                          showing=True)
        wait_for("the focus in the login box", lambda: "focused" in states(login))
        type_text(self.login)
        focus.press_until("the password box", named("Пароль"))
        type_text(self.password)
        key("Return")
        self.contact_row(taq, "Анна Смирнова")
        main = self.main_window(taq)
        wait_for("the main window active", lambda: "active" in states(main))

        # The filter: its button, Space, a few letters; Down goes into the list, Enter on the
        # friend's row opens the chat.
        focus.press_until("the filter button", named("Фильтр списка контактов"))
        key("space")
        box = wait_find("the filter box", lambda: main, role="text", name="Фильтр списка контактов",
                        showing=True)
        wait_for("the focus in the filter box", lambda: "focused" in states(box))
        type_text("бор")
        wait_for("only Борис left", lambda: not find(main, role="table cell", name="Анна Смирнова", showing=True))
        key("Down")
        row = focus.press_until("the row of Борис", named("Борис Кузнецов"), "Down")
        self.assertTrue(row.description.startswith("В сети"), row.description)
        taqdesk.screenshot("keyboard_filter")
        key("Return")

        chat = taq.window("Taq | Окно сообщений")
        tabs = wait_find("the chat tabs", lambda: chat, role="page tab list", name="Чаты", showing=True)
        boris = wait_find("the tab of Борис", lambda: tabs, role="page tab", name="Борис Кузнецов")
        wait_for("the tab of Борис selected", lambda: "selected" in states(boris))
        input_box = wait_find("the input box", lambda: chat, role="text", name="Текст сообщения", showing=True)
        wait_for("the focus in the input box", lambda: "focused" in states(input_box))
        type_text(MESSAGE)
        wait_for("the message typed", lambda: text_of(input_box) == MESSAGE, timeout=20)
        key("Return")
        wait_for("the message at the service",
                 lambda: [m for m in self.service.messages(11) if m["text"] == MESSAGE and m["from"] == 1])
        wait_for("the input box emptied", lambda: text_of(input_box) == "")

        # A message from Анна opens a second page behind; Ctrl+Tab goes to it and reads it,
        # Ctrl+Shift+Tab comes back.
        self.service.control("/message", account=self.login, **{"from": 10, "text": "Ты где?"})
        anna = wait_find("the tab of Анна", lambda: tabs, role="page tab", name="Анна Смирнова")
        wait_for("the tab of Анна unread", lambda: anna.description == "непрочитанные сообщения")
        self.assertNotIn("selected", states(anna))
        key("ctrl+Tab")
        wait_for("the tab of Анна selected", lambda: "selected" in states(anna))
        wait_for("the chat with Анна read", lambda: anna.description == "")
        self.assertNotIn("selected", states(boris))
        key("ctrl+shift+Tab")
        wait_for("the tab of Борис selected again", lambda: "selected" in states(boris))
        self.assertNotIn("selected", states(anna))
        taqdesk.screenshot("keyboard_tabs")

        # A video and a photo: each picker opens on its button's Space and chooses with Enter.
        wait_for("the focus in the input box", lambda: "focused" in states(input_box))
        focus.press_until("the video button", named("Видеозапись"))
        key("space")
        videos = taq.window("Видеозаписи")
        wait_find("the first video", lambda: videos, name="Дача летом", showing=True)
        key("Return")
        wait_for("the video's link in the input box", lambda: "Дача летом | http" in text_of(input_box))
        focus.press_until("the photo button", named("Фотография"))
        key("space")
        photos = taq.window("Фотографии")
        grid = wait_find("the photo grid", lambda: photos, name="Фотографии", showing=True,
                         predicate=lambda node: node.description == "Фотография 1 из 3")
        key("Right")
        wait_for("the second photo highlighted", lambda: grid.description == "Фотография 2 из 3")
        key("Return")
        wait_for("the photo's link in the input box", lambda: "/photo1_32" in text_of(input_box))

        # The message history: its button, Space; Esc closes it.
        focus.press_until("the history button", named("История сообщений"))
        key("space")
        title = "История сообщений | Борис Кузнецов"
        history = taq.window(title)
        wait_for("the history active", lambda: "active" in states(history))
        taqdesk.screenshot("keyboard_history")
        key("Escape")
        wait_for("the history closed",
                 lambda: not any(w.name == title and "showing" in states(w) for w in taq.windows()))
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
