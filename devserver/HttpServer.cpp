/*
 * Binds four loopback HTTP servers and connects them to Service. Each request is translated into
 * the program's own HttpRequest, handled by Service, and its HttpResponse is copied back into the
 * library's type. start() binds all the ports before it launches one listening thread per server;
 * stop() ends the listeners and then joins those threads. Handlers run on library worker threads
 * and keep a reference to Service, which must outlive them.
 */
#include "HttpServer.h"

#include "Service.h"
#include "WebText.h"

#include <httplib.h>

#include <array>
#include <thread>

namespace {
constexpr int kWorkers = 48; // long polls hold a worker each while they wait
constexpr const char* kHost = "127.0.0.1";

// Splits the raw target at the first '?' before decoding, so an encoded %3F stays in the path. For
// /a?x=1 the path is /a and the query holds x = 1.
HttpRequest Translate(const httplib::Request& in, Host host) {
    HttpRequest out;
    out.host = host;
    out.method = QByteArray::fromStdString(in.method);
    const QByteArray target = QByteArray::fromStdString(in.target);
    const qsizetype question = target.indexOf('?');
    out.path = WebText::FormDecode(question < 0 ? target : target.left(question));
    if (question >= 0)
        out.query = WebText::ParseForm(target.mid(question + 1));
    out.body = QByteArray::fromStdString(in.body);
    // Control bodies are not parsed as forms; their handler gets them only as raw bytes in body.
    if (out.method == "POST" && host != Host::Control)
        out.form = WebText::ParseForm(out.body);
    out.cookieHeader = QByteArray::fromStdString(in.get_header_value("Cookie"));
    return out;
}

void Answer(const HttpResponse& in, httplib::Response& out) {
    out.status = in.status;
    for (const auto& [name, value] : in.headers)
        out.set_header(name.toStdString(), value.toStdString());
    // Status and headers are already set by now, so a dropped answer still carries them.
    if (in.drop) {
        // Promise a body and close the connection instead: the client sees a broken answer.
        out.set_content_provider(1, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    out.set_content(in.body.toStdString(), in.contentType.toStdString());
}
} // namespace

// Keeps the library's types out of the header, so code that includes HttpServer.h does not depend
// on httplib.
struct HttpServers::Impl {
    explicit Impl(Service& service) : service(service) {}

    Service& service;
    std::array<httplib::Server, 4> servers;
    std::array<int, 4> ports{};
    std::vector<std::thread> threads;
};

HttpServers::HttpServers(Service& service) : impl(std::make_unique<Impl>(service)) {}

HttpServers::~HttpServers() {
    stop();
}

QString HttpServers::start(int basePort) {
    // This order fixes the array index that the port getters use and the offset from basePort:
    // with 8000, site is 8000, login 8001, API 8002 and control 8003.
    static constexpr Host hosts[4] = {Host::Site, Host::Login, Host::Api, Host::Control};
    for (int i = 0; i < 4; ++i) {
        httplib::Server& server = impl->servers[size_t(i)];
        const Host host = hosts[i];
        Service& service = impl->service;
        // The server takes ownership of the pool. Each server gets its own, so polls held on one
        // host do not use up the workers of another.
        server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
        server.set_keep_alive_timeout(5);
        // Headers and body go out in separate writes: with Nagle's algorithm on, the body waits
        // for the client's delayed acknowledgement (about 40 ms on loopback) on every kept-alive
        // connection, which no real service adds.
        server.set_tcp_nodelay(true);
        server.set_read_timeout(30);
        server.set_write_timeout(30);
        server.set_payload_max_length(16 * 1024 * 1024);
        // host is captured by value because it is local to this loop pass, while the handler lives
        // as long as the server.
        auto handler = [&service, host](const httplib::Request& req, httplib::Response& res) {
            const HttpRequest request = Translate(req, host);
            Answer(host == Host::Control ? service.handleControl(request) : service.handle(request), res);
        };
        server.Get(".*", handler);
        server.Post(".*", handler);
        int port = 0;
        if (basePort > 0) {
            port = basePort + i;
            // No listening thread exists yet, so a failure here returns without one to join.
            if (!server.bind_to_port(kHost, port))
                return QStringLiteral("cannot listen on %1:%2").arg(QLatin1String(kHost)).arg(port);
        } else {
            port = server.bind_to_any_port(kHost);
            if (port <= 0)
                return QStringLiteral("cannot listen on %1").arg(QLatin1String(kHost));
        }
        impl->ports[size_t(i)] = port;
    }
    for (auto& server : impl->servers)
        impl->threads.emplace_back([&server] { server.listen_after_bind(); });
    return QString();
}

// listen_after_bind() blocks its thread until the server is stopped, hence stop before join. The
// join also waits for running handlers: a held poll can take up to 90 seconds unless
// world.stopping is set and the poll is woken first.
void HttpServers::stop() {
    for (auto& server : impl->servers)
        server.stop();
    for (auto& t : impl->threads)
        if (t.joinable())
            t.join();
    // Emptying the list lets the destructor call stop() again after an explicit stop.
    impl->threads.clear();
}

// The ports are 0 until start() has bound them.
int HttpServers::sitePort() const {
    return impl->ports[0];
}
int HttpServers::loginPort() const {
    return impl->ports[1];
}
int HttpServers::apiPort() const {
    return impl->ports[2];
}
int HttpServers::controlPort() const {
    return impl->ports[3];
}
