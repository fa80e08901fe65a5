"""Every window as a screen reader walks it: each control it shows has a name, each contact row a
description of what it stands for (presence, status, unread messages), and no text holds the
characters a rich-text document uses for pictures and tables (U+FFFC, U+FDD0, U+FDD1)."""

import re

import taqdesk
from taqdesk import click, click_at, do_action, extents, find, find_all, hover, key, states, text_of, \
    type_text, wait_for, wait_find

# What a person acts on or reads; containers (fillers, panels, scroll bars) need no name.
CONTROLS = {"push button", "toggle button", "check box", "radio button", "text", "password text", "combo box",
            "list", "list item", "table cell", "tree", "tree item", "tree table", "table", "slider",
            "spin button", "page tab", "page tab list", "menu item", "check menu item", "notification"}
MARKERS = {"\ufffc", "\ufdd0", "\ufdd1"}
GROUP_ROW = re.compile(r" - \d+(/\d+)?$")


class Accessibility(taqdesk.DesktopTest):
    def assert_named(self, window, where):
        """Every control the window shows has a name, every text is free of markers."""
        window.clearCache()
        self.assertTrue((window.name or "").strip(), f"{where}: the window has no name")
        unnamed = []
        for node in find_all(window, showing=True):
            role = node.getRoleName()
            if role in CONTROLS and not (node.name or "").strip():
                unnamed.append(f"{role} at {extents(node)}")
            if role in ("text", "password text"):
                stray = set(text_of(node)) & MARKERS
                self.assertFalse(stray, f"{where}: {node.name!r} holds {stray}")
        self.assertEqual(unnamed, [], f"{where}: controls without a name")

    def window_closed(self, taq, name):
        wait_for(f"\"{name}\" closed",
                 lambda: not any(w.name == name and "showing" in states(w) for w in taq.windows()))

    def test_sign_in_window(self):
        taq = self.start_taq(signed_in=False)
        self.assert_named(taq.window("Авторизация"), "sign-in")
        self.assertEqual(taq.stop(), 0)

    def test_every_window(self):
        taq = self.start_taq()
        anna_row = self.contact_row(taq, "Анна Смирнова")
        main = self.main_window(taq)
        wait_find("the feed bar", lambda: main, name="Горячие кнопки", showing=True)
        self.assert_named(main, "main window")

        # Each contact row says what it shows; a group row says its caption with its counts.
        rows = find_all(wait_find("the contact list", lambda: main, role="tree", name="Контакты"),
                        role="table cell", showing=True)
        contacts = [row for row in rows if not GROUP_ROW.search(row.name)]
        self.assertGreaterEqual(len(contacts), 3, [row.name for row in rows])
        for row in contacts:
            self.assertRegex(row.description, r"^(В сети|Не в сети)", row.name)
        self.assertEqual(anna_row.description, "В сети, На работе до шести")
        self.assertIn("Общие - 2/4", [row.name for row in rows])

        # The profile card beside the list, its table read as lines.
        hover(anna_row)
        card = wait_for("the profile card", lambda: next(
            (w for w in taq.windows() if w.name == "Анна Смирнова" and "showing" in states(w)), None))
        info = wait_find("the card's text", lambda: card, role="text", name="Сведения о контакте",
                         predicate=lambda node: "МГУ" in text_of(node))
        self.assertIn("Моб. телефон: +7 900 123-45-67", text_of(info))
        self.assertIn("Вуз: МГУ'12", text_of(info))
        self.assert_named(card, "profile card")
        taqdesk.screenshot("accessibility_card")
        x, y, width, height = extents(main)
        click_at(x + width // 4, y + height - 60)  # away from the rows: the card goes

        # The statuses page, its news view's tables read without markers.
        click_at(x + width * 3 // 4, y + 16)
        news = wait_find("the news", lambda: main, role="text", name="Статусы друзей", showing=True,
                         predicate=lambda node: "В отпуске" in text_of(node))
        self.assertIn("На работе до шести", text_of(news))
        self.assert_named(main, "statuses page")
        click_at(x + width // 4, y + 16)
        self.contact_row(taq, "Анна Смирнова")

        # The settings window, page by page.
        do_action(wait_find("the settings button", lambda: main, name="Настройки", role="push button"), "Press")
        settings = taq.window("Настройки Taq")
        pages = wait_find("the pages list", lambda: settings, name="Разделы настроек")
        for page in ("Общие", "Список контактов", "Оповещение", "Звуки", "Подключение"):
            click(wait_find(f"the row \"{page}\"", lambda: pages, name=page))
            wait_find(f"the page \"{page}\"", lambda: settings, name=page, showing=True, role="filler")
            self.assert_named(settings, f"settings, {page}")
        key("Escape")
        self.window_closed(taq, "Настройки Taq")

        # The history search of every conversation.
        click_at(x + width // 4, y + height - 60)
        key("ctrl+shift+f")
        self.assert_named(taq.window("Поиск по истории"), "history search")
        key("Escape")
        self.window_closed(taq, "Поиск по истории")

        # The chat, its two history windows and the find dialog.
        click(anna_row, double=True)
        chat = taq.window("Taq | Окно сообщений")
        view = wait_find("the conversation", lambda: chat, role="text", name="Сообщения", showing=True,
                         predicate=lambda node: "Прочитано Я" in text_of(node))
        self.assert_named(chat, "chats window")
        do_action(wait_find("the history button", lambda: chat, name="История сообщений", role="push button"),
                  "Press")
        history = taq.window("История сообщений | Анна Смирнова")
        self.assert_named(history, "message history")
        key("ctrl+f")
        self.assert_named(taq.window("Найти"), "find dialog")
        key("Escape")
        self.window_closed(taq, "Найти")
        click(wait_find("the history's view", lambda: history, role="text", showing=True))
        key("Escape")
        self.window_closed(taq, "История сообщений | Анна Смирнова")
        do_action(wait_find("the status history button", lambda: chat, name="История статусов",
                            role="push button"), "Press")
        statuses = taq.window("История статусов | Анна Смирнова")
        wait_find("the statuses", lambda: statuses, role="text", showing=True,
                  predicate=lambda node: "На работе до шести" in text_of(node))
        self.assert_named(statuses, "status history")
        key("Escape")
        self.window_closed(taq, "История статусов | Анна Смирнова")

        # The pickers, each opened from the chat and closed with Esc.
        for button, window in (("Видеозапись", "Видеозаписи"), ("Аудиозапись", "Аудиозаписи"),
                               ("Фотография", "Фотографии")):
            click(wait_find(f"the button \"{button}\"", lambda: chat, name=button, role="push button"))
            self.assert_named(taq.window(window), window)
            key("Escape")
            self.window_closed(taq, window)
        # The smileys are a pop-up, which the bus lists under no window: a screen reader meets
        # them as the focus moves there, and reads each smiley as its code.
        focus = taqdesk.Focus()
        click(wait_find("the smileys button", lambda: chat, name="Смайлы", role="push button"))
        grid = wait_for("the smileys in focus", lambda: next(
            (s for s in [focus.current()] if s is not None and s.name == "Смайлы" and s.getRoleName() == "text"),
            None))
        self.assertIn(":)", text_of(grid))
        self.assertFalse(set(text_of(grid)) & MARKERS)
        self.assert_named(grid.parent, "smileys")
        key("Escape")
        wait_for("the smileys gone", lambda: "showing" not in states(grid))
        # With a listener on the bus, closing a modal picker by a key leaks a small object inside
        # Qt's accessibility bridge (88 bytes with a one-character string, in Qt Gui): the
        # listener goes before the pickers below, so the program's own leaks still show.
        focus.close()
        input_box = wait_find("the input box", lambda: chat, role="text", name="Текст сообщения", showing=True)
        click(input_box)
        type_text("@")
        chooser = taq.window("Вставить")
        self.assert_named(chooser, "chooser")
        key("Return")  # "Пользователь": the contact picker
        self.assert_named(taq.window("Пользователи"), "contact picker")
        key("Escape")
        self.window_closed(taq, "Пользователи")

        # A popup card: a notification named with its text.
        self.service.control("/message", account=self.login, **{"from": 11, "text": "Я уже выехал"})
        card = wait_for("the popup card", lambda: next(
            (w for w in taq.windows() if w.getRoleName() == "notification" and "showing" in states(w)), None))
        self.assertEqual(card.name, "Борис Кузнецов:\nЯ уже выехал")
        self.assert_named(card, "popup card")
        self.assertFalse(set(text_of(view)) & MARKERS)
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
