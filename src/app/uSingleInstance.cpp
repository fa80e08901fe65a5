/*
 * Uses a lock file to settle which copy is first and a local socket for later copies to reach it.
 * Both sides derive the same socket name from the user and the data folder. The later copy sends
 * one line, and the first runs its callback, answers and disconnects.
 */
#include "uSingleInstance.h"

#include "core/uPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace {
const QByteArray showRequest = "show\n";
const QByteArray showAnswer = "ok\n";
} // namespace

TSingleInstance::TSingleInstance(const QString& dataFolder) {
    const QString folder = QDir(dataFolder).absolutePath();
    const QByteArray user = qgetenv("USER") + qgetenv("USERNAME");
    // The zero byte keeps user and folder apart in the hash. Twenty hex digits after "Taq-" make a
    // 24-character name however long the folder's path is.
    const QByteArray key = QCryptographicHash::hash(user + '\0' + folder.toUtf8(), QCryptographicHash::Sha1).toHex();
    serverName_ = QStringLiteral("Taq-") + QString::fromLatin1(key.left(20));
    MakeDataFolder(folder);
    lock_ = std::make_unique<QLockFile>(folder + QStringLiteral("/Taq.lock"));
    // A live holder's lock never goes stale; one left by a dead process does.
    lock_->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() { Release(); }

bool TSingleInstance::TryBecomeFirst() {
    // Zero means no waiting: a held lock sends the caller straight on to AskRunningCopyToShow.
    if (!lock_->tryLock(0))
        return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a crashed copy would block listening.
    QLocalServer::removeServer(serverName_);
    server_->listen(serverName_);
    connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    return true;
}

void TSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Part of a line stays buffered until readyRead comes again.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(64);
            if (line == showRequest) {
                if (onShowRequested)
                    onShowRequested();
                socket->write(showAnswer);
                socket->flush();
            }
            // One line per connection; an unknown request gets no answer, only the disconnect.
            socket->disconnectFromServer();
        });
    }
}

bool TSingleInstance::AskRunningCopyToShow(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(64) == showAnswer;
}

void TSingleInstance::Release() {
    // The socket closes while the lock is still held, so the next holder starts listening only
    // after this server is gone. The checks let the destructor call this again after an explicit
    // Release.
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_ && lock_->isLocked())
        lock_->unlock();
}
