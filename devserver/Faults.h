#pragma once
#include <QString>

#include <mutex>
#include <vector>

// Faults armed through the control endpoint. Each fault applies to the next `count` requests
// of its kind (and, when an account is given, only to that account's requests), then is gone.
enum class FaultAction {
    None,
    Http500,  // answer HTTP 500
    Truncate, // cut the answer's body in half
    Delay,    // wait `ms` before answering (a delay past 30 s makes the client time out)
    Drop,     // close the connection without an answer body
    Failed,   // long poll only: answer {"failed":2} and forget the key
    // Sign-in only, consumed by the sign-in steps themselves:
    Captcha,       // the next log-in probe demands a captcha
    Step3Redirect, // the authorization page relocates (the client falls back to step 5)
    WrongPassword, // the credentials step answers "wrong password"
};

// Request kinds a fault can aim at.
enum class RequestKind { Signin, Api, Poll, Feed, Update, Picture, Any };

struct Fault {
    FaultAction action = FaultAction::None;
    RequestKind kind = RequestKind::Any;
    int account = 0; // 0: any account
    QString method;  // API requests only: the one method hit (empty: every request of the kind)
    int count = 1;
    int ms = 0;
    // The request is carried out first and the fault hits its answer only: the service holds
    // what the request did although the client never learns it (or learns it late).
    bool after = false;
};

class Faults {
public:
    void arm(const Fault& fault);
    void clear();
    // The first armed fault matching this request (method: the API method called, empty for
    // other requests), with one use consumed; action None if none. Sign-in faults (captcha,
    // step 3, wrong password) are only returned by takeSignin.
    Fault take(RequestKind kind, int account, const QString& method = QString());
    bool takeSignin(FaultAction action);

    static bool parseAction(const QString& name, FaultAction& action);
    static bool parseKind(const QString& name, RequestKind& kind);

private:
    std::mutex mutex;
    std::vector<Fault> armed;
};
