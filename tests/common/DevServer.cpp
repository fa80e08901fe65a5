/*
 * Runs the taq-devserver program as a child process and talks to it through its printed lines and
 * through HTTP posts. Start() launches it and fills the address fields and the account list from
 * its output. Control() builds its URL from the control address read there, so Start() has to
 * succeed first. The destructor calls Stop() if the process is still running.
 */
#include "DevServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

TDevServer::~TDevServer() {
    if (process_.state() != QProcess::NotRunning)
        Stop();
}

QString TDevServer::DefaultWorld() {
    return qEnvironmentVariable("TAQ_SOURCE_DIR") + QStringLiteral("/tests/devserver/test-world.json");
}

bool TDevServer::Start(const QStringList& extraArguments, const QString& worldFile) {
    const QString program = qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq-devserver");
    if (!QFile::exists(program))
        return false;
    // Error output goes straight to the test's own, while standard output stays readable here for
    // the address lines.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program,
                   QStringList{QStringLiteral("--world"), worldFile.isEmpty() ? DefaultWorld() : worldFile} +
                       extraArguments);
    if (!process_.waitForStarted())
        return false;
    accounts.clear();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        // Buffered lines are taken first, because waitForReadyRead() waits for new data. Each wait
        // lasts at most a second, so the 20-second limit can be overrun by about that much.
        if (!process_.canReadLine() && !process_.waitForReadyRead(1000))
            continue;
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            // "account LOGIN PASSWORD" splits at the first blank into the name "account" and the
            // value "LOGIN PASSWORD".
            const QString name = line.section(u' ', 0, 0);
            const QString value = line.section(u' ', 1);
            if (name == QLatin1String("site"))
                site = value;
            else if (name == QLatin1String("login"))
                login = value;
            else if (name == QLatin1String("api"))
                api = value;
            else if (name == QLatin1String("update"))
                update = value;
            else if (name == QLatin1String("control"))
                control = value;
            else if (name == QLatin1String("account"))
                accounts << value;
            else if (line == QLatin1String("ready"))
                return true;
        }
    }
    return false;
}

bool TDevServer::Stop() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
        return false;
    }
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QJsonObject TDevServer::Control(const QString& call, const QJsonObject& arguments, int* status) {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(control + call));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = nam.post(request, QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // A reply still unfinished here means the timer ended the loop. If no status code arrived,
    // toInt() below gives 0.
    if (!reply->isFinished())
        reply->abort();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    delete reply;
    return answer;
}
