"""Signing in as a person does: the sign-in window typed with real keys, a wrong password first,
which the window tells about when it comes back; without a credential store on the session bus
the window says that the password will not be saved."""

import subprocess

import taqdesk
from taqdesk import find, find_all, key, states, text_of, type_into, wait_for, click

NO_STORE = "Пароль не будет сохранён: нет хранилища паролей"


def session_has_credential_store():
    """Whether a secret service (or KWallet) runs on the session bus or can be started by it."""
    names = ""
    for method in ("ListNames", "ListActivatableNames"):
        names += subprocess.run(["dbus-send", "--session", "--dest=org.freedesktop.DBus", "--type=method_call",
                                 "--print-reply", "/org/freedesktop/DBus", f"org.freedesktop.DBus.{method}"],
                                capture_output=True, text=True).stdout
    return any(name in names for name in ("org.freedesktop.secrets", "org.kde.kwalletd"))


class SignIn(taqdesk.DesktopTest):
    def sign_in_window(self, taq):
        return taq.window("Авторизация")

    def fields(self, window):
        login = wait_for("the login box", lambda: find(window, role="text", showing=True))
        password = wait_for("the password box", lambda: find(window, role="password text", showing=True))
        return login, password

    def test_wrong_password_then_right_one(self):
        taq = self.start_taq(signed_in=False)
        window = self.sign_in_window(taq)
        login, password = self.fields(window)
        save = wait_for("the save box", lambda: find(window, role="check box", name="Сохранять пароль"))
        note = find(window, role="label", name=NO_STORE, showing=True)
        self.assertIsNone(find(window, role="label", name="Неверный логин или пароль", showing=True))
        if session_has_credential_store():
            self.assertIsNone(note)
            self.assertIn("enabled", states(save))
        else:
            self.assertIsNotNone(note, "no word that the password will not be saved")
            self.assertNotIn("enabled", states(save))
            _, note_y, _, _ = taqdesk.extents(note)
            _, save_y, _, save_height = taqdesk.extents(save)
            self.assertGreaterEqual(note_y, save_y + save_height)
        click(login)
        type_into(login, self.login)
        click(password)
        type_into(password, "not-the-password")
        taqdesk.screenshot("signin_typed")
        key("Return")

        # The service turns the password away: the main window says so, and the sign-in window
        # comes back for another try.
        taqdesk.wait_find("the wrong-password line", lambda: self.main_window(taq), role="label",
                          predicate=lambda node: node.name.startswith("Неверный логин"))
        window = self.sign_in_window(taq)
        login, password = self.fields(window)
        # It says why it asks again, above its fields.
        notice = wait_for("the wrong-password notice in the sign-in window",
                          lambda: find(window, role="label", name="Неверный логин или пароль", showing=True))
        self.assertLess(taqdesk.extents(notice)[1] + taqdesk.extents(notice)[3], taqdesk.extents(login)[1] + 1)
        taqdesk.screenshot("signin_wrong_password")
        self.assertEqual(text_of(login), self.login)
        wait_for("the password box emptied", lambda: password.queryText().characterCount == 0)
        click(password)
        type_into(password, self.password)
        key("Return")

        # Signed in: the roster from the service fills the contact list.
        row = self.contact_row(taq, "Анна Смирнова")
        self.assertIn("showing", taqdesk.states(row))
        wait_for("the sign-in window closed",
                 lambda: not any(w.name == "Авторизация" and "showing" in taqdesk.states(w)
                                 for w in taq.windows()))
        taqdesk.screenshot("signin_done")
        self.assertEqual(taq.stop(), 0)


if __name__ == "__main__":
    taqdesk.main()
