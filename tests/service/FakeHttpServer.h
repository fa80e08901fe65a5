/*
 * Requests arrive through Qt signals, so the server only works while the event loop of its thread
 * runs. Bytes from each socket gather in a buffer of that connection until the headers and the
 * announced body are complete. The parsed request is then stamped, recorded and passed to the
 * handler, whose response is written at once or from a timer.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers each request with what the test's
// handler returns (status, headers, body, optional delay, gzip), closes the connection after
// each answer and records every request it saw with the time it arrived.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <zlib.h>

struct TFakeRequest {
    QByteArray method;
    QByteArray target;                     // path and query
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    // Milliseconds since the server was constructed, taken once the whole request had arrived.
    qint64 atMs = 0;
    QByteArray Path() const {
        // Without a query indexOf gives -1 and the whole target is kept; "/im?ts=1" gives "/im".
        return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    }
};

struct TFakeResponse {
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool gzip = false;
    bool drop = false; // close without answering

    TFakeResponse& Header(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
};

inline QByteArray GzipBytes(const QByteArray& data) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer holds the worst case, so the single deflate call with Z_FINISH can finish; the
    // unused tail is cut off below.
    QByteArray out(int(deflateBound(&zs, uLong(data.size())) + 32), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

class TFakeHttpServer : public QObject {
public:
    using THandler = std::function<TFakeResponse(const TFakeRequest&)>;

    explicit TFakeHttpServer(THandler handler = nullptr) : handler_(std::move(handler)) {
        clock_.start();
        // Port 0 lets the system pick a free port, so several servers can run side by side; Base()
        // and Port() report the chosen one.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                Serve(socket);
        });
    }

    void SetHandler(THandler handler) { handler_ = std::move(handler); }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    quint16 Port() const { return server_.serverPort(); }
    QList<TFakeRequest> requests;
    qint64 Elapsed() const { return clock_.elapsed(); }

private:
    void Serve(QTcpSocket* socket) {
        // Shared with the readyRead handler, which keeps it alive between calls, since one request
        // may come in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            TFakeRequest request;
            // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
            // removes.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line's "\r\n\r\n": with end at 100 and a length of 20, the
            // request is complete at 124 bytes.
            if (buffer->size() - end - 4 < length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            request.atMs = clock_.elapsed();
            // Recorded before the handler runs, so a handler that looks at requests finds the
            // current one there too.
            requests.append(request);
            TFakeResponse response = handler_ ? handler_(request) : TFakeResponse();
            // The client may disconnect during a delay and the socket then deletes itself; the
            // guard turns null instead of dangling.
            QPointer<QTcpSocket> guard(socket);
            auto answer = [guard, response] {
                if (!guard)
                    return;
                if (response.drop) {
                    guard->abort();
                    return;
                }
                QByteArray body = response.gzip ? GzipBytes(response.body) : response.body;
                QByteArray out =
                    "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
                for (const auto& h : response.headers)
                    out += h.first + ": " + h.second + "\r\n";
                if (response.gzip)
                    out += "Content-Encoding: gzip\r\n";
                // The length is that of the body as sent, after compression.
                out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
                out += body;
                guard->write(out);
                // Closes only after the pending bytes are written, unlike abort() above, which
                // discards them.
                guard->disconnectFromHost();
            };
            // With the socket as context, the timer's call is cancelled if the socket is destroyed
            // first; a drop waits for the delay as well.
            if (response.delayMs > 0)
                QTimer::singleShot(response.delayMs, socket, answer);
            else
                answer();
        });
    }

    QTcpServer server_;
    THandler handler_;
    QElapsedTimer clock_;
};
