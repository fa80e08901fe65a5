"""Signing in as a person does: the sign-in window typed with real keys, a wrong password first."""

import taqdesk
from taqdesk import find, find_all, key, text_of, type_into, wait_for, click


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
