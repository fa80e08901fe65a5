#pragma once
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// Where secrets (the account password, the proxy password) are kept instead of Options.xml.
class ICredentialStore {
public:
    virtual ~ICredentialStore() = default;
    // The secret under key; nullopt when there is none or the store does not answer.
    virtual std::optional<QString> Read(const QString& key) = 0;
    // False when the store does not answer; the secret is then not saved.
    virtual bool Write(const QString& key, const QString& secret) = 0;
    virtual bool Remove(const QString& key) = 0;
    // False when there is no store, or it did not answer: what it is given is not kept. A
    // store not yet asked anything is asked once.
    virtual bool Available() { return true; }
};

// Keeps secrets for the run only (tests, and machines without a credential store).
class TMemoryCredentialStore : public ICredentialStore {
public:
    std::optional<QString> Read(const QString& key) override;
    bool Write(const QString& key, const QString& secret) override;
    bool Remove(const QString& key) override;

private:
    QHash<QString, QString> secrets_;
};

// The operating system's credential store. When the library is missing or the store does not
// answer within a few seconds (no desktop session), it behaves as a store that saves nothing.
std::unique_ptr<ICredentialStore> CreateSystemCredentialStore();
