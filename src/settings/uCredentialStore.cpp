/*
 * Keeps secrets behind one interface in three ways: in memory, in the system keychain when
 * TAQ_HAVE_KEYCHAIN is defined, or not at all. Keychain jobs are asynchronous, so RunJob waits for
 * each in a local event loop and the callers see a plain synchronous call. Writes, removals and
 * failed reads report to Remember, which can mark the store unavailable and make later calls
 * return at once.
 */
#include "uCredentialStore.h"

#include "core/uLog.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <QVariant>

#ifdef TAQ_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

Q_LOGGING_CATEGORY(lcCredentials, "taq.credentials")

std::optional<QString> TMemoryCredentialStore::Read(const QString& key) {
    auto it = secrets_.constFind(key);
    // A stored empty secret comes back as an empty string; nullopt means the key is absent.
    if (it == secrets_.constEnd())
        return std::nullopt;
    return *it;
}

bool TMemoryCredentialStore::Write(const QString& key, const QString& secret) {
    secrets_.insert(key, secret);
    return true;
}

bool TMemoryCredentialStore::Remove(const QString& key) {
    secrets_.remove(key);
    return true;
}

namespace {
#ifdef TAQ_HAVE_KEYCHAIN
const QString serviceName = QStringLiteral("Taq");
constexpr int answerTimeoutMs = 5000;

// Runs a keychain job to its end (or the time-out) and tells whether it succeeded.
bool RunJob(QKeychain::Job* job) {
    QEventLoop loop;
    bool finished = false;
    // With the loop as context the connection ends when RunJob returns, so a late answer cannot
    // touch the local flag.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(answerTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // If the job finished inside start(), quit() came too early to count, and exec() would sit out
    // the full 5000 ms.
    if (!finished)
        loop.exec();
    if (!finished) {
        qCWarning(lcCredentials) << "credential store did not answer";
        // Remember reads this mark, since error() need not reveal a time-out.
        job->setProperty("timedOut", true);
        return false;
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCInfo(lcCredentials) << "credential store:" << job->errorString();
    return job->error() == QKeychain::NoError;
}

class TKeychainCredentialStore : public ICredentialStore {
public:
    std::optional<QString> Read(const QString& key) override {
        if (unavailable_)
            return std::nullopt;
        QKeychain::ReadPasswordJob job(serviceName);
        // The job lives on the stack, so it must not delete itself.
        job.setAutoDelete(false);
        job.setKey(key);
        // A successful read skips Remember, so the flag is set here.
        asked_ = true;
        if (!RunJob(&job)) {
            Remember(job.error(), job);
            return std::nullopt;
        }
        return job.textData();
    }
    bool Write(const QString& key, const QString& secret) override {
        if (unavailable_)
            return false;
        QKeychain::WritePasswordJob job(serviceName);
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(secret);
        const bool ok = RunJob(&job);
        Remember(job.error(), job);
        return ok;
    }
    bool Remove(const QString& key) override {
        if (unavailable_)
            return false;
        QKeychain::DeletePasswordJob job(serviceName);
        job.setAutoDelete(false);
        job.setKey(key);
        const bool ok = RunJob(&job);
        Remember(job.error(), job);
        // An entry that was not there counts as removed.
        return ok || job.error() == QKeychain::EntryNotFound;
    }
    bool Available() override {
        if (!asked_)
            Read(QStringLiteral("probe"));
        return !unavailable_;
    }

private:
    // A store that cannot be reached once is not asked again during the run, so start-up and
    // shutdown never wait twice.
    void Remember(QKeychain::Error error, const QKeychain::Job& job) {
        asked_ = true;
        // EntryNotFound is not listed: it shows that the store answered.
        if (job.property("timedOut").toBool() || error == QKeychain::NoBackendAvailable || error == QKeychain::AccessDenied ||
            error == QKeychain::OtherError || error == QKeychain::NotImplemented) {
            if (!unavailable_)
                Log(QStringLiteral("Хранилище паролей недоступно: пароль не сохраняется"));
            unavailable_ = true;
        }
    }
    bool unavailable_ = false;
    bool asked_ = false; // asked anything yet
};
#endif

class TNoCredentialStore : public ICredentialStore {
public:
    std::optional<QString> Read(const QString&) override { return std::nullopt; }
    bool Write(const QString&, const QString&) override { return false; }
    // Nothing is ever kept, so removal has already succeeded.
    bool Remove(const QString&) override { return true; }
    bool Available() override { return false; }
};
} // namespace

std::unique_ptr<ICredentialStore> CreateSystemCredentialStore() {
#ifdef TAQ_HAVE_KEYCHAIN
    return std::make_unique<TKeychainCredentialStore>();
#else
    Log(QStringLiteral("Хранилище паролей недоступно: пароль не сохраняется"));
    return std::make_unique<TNoCredentialStore>();
#endif
}
