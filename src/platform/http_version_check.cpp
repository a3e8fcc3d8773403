#include "platform/http_version_check.h"

#include "core/common/product.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace corvane::platform {

namespace {

// The Accept header the maker's endpoint has always been sent.
constexpr char accept_header[] = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
// Status line and headers larger than this are no reply of the endpoint.
constexpr qsizetype header_cap = 16 * 1024;

// One GET under way. HTTP/1.0 is written by hand over a socket because Qt's own client speaks
// only HTTP/1.1 and later; a 1.0 reply is simple: status line, headers, and the body up to the
// length given or the end of the connection.
class GetRequest : public QObject {
public:
    GetRequest(QObject* owner, QUrl url, int deadline_ms, std::size_t body_cap,
               std::function<void(std::string)> done)
        : QObject(owner), url_(std::move(url)), body_cap_(static_cast<qsizetype>(body_cap)),
          done_(std::move(done)) {
        deadline_.setSingleShot(true);
        deadline_.setInterval(deadline_ms);
        connect(&deadline_, &QTimer::timeout, this, [this] { finish({}); });
        connect(&socket_, &QTcpSocket::connected, this, [this] { send(); });
        connect(&socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&socket_, &QTcpSocket::disconnected, this, [this] { end_of_reply(); });
        connect(&socket_, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) {
                    // The server closing the connection is how an HTTP/1.0 reply ends.
                    if (error == QAbstractSocket::RemoteHostClosedError)
                        end_of_reply();
                    else
                        finish({});
                });
    }

    ~GetRequest() override { socket_.disconnect(this); }

    void start() {
        deadline_.start();
        socket_.connectToHost(url_.host(), static_cast<quint16>(url_.port(80)));
    }

private:
    void send() {
        QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (url_.hasQuery()) target += "?" + url_.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
        if (url_.port() != -1) host += ":" + QByteArray::number(url_.port());
        const QByteArray request =
            "GET " + target + " HTTP/1.0\r\n" + "Host: " + host + "\r\n" +
            "Accept: " + accept_header + "\r\n" + "User-Agent: Corvane-Configurator/" +
            QByteArray(core::Software_Version.data(),
                       static_cast<qsizetype>(core::Software_Version.size())) +
            "\r\n\r\n";
        socket_.write(request);
    }

    void read() {
        received_ += socket_.readAll();
        if (std::optional<std::string> body = progress(false)) finish(std::move(*body));
    }

    void end_of_reply() {
        if (finished_) return;
        received_ += socket_.readAll();
        finish(progress(true).value_or(std::string()));
    }

    // The reply so far: its body once complete, an empty text once it has failed, nothing while
    // it is still coming.
    std::optional<std::string> progress(bool at_end) {
        if (!body_start_) {
            const qsizetype end = received_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (at_end || received_.size() > header_cap) return std::string();
                return std::nullopt;
            }
            if (!read_header(received_.left(end))) return std::string();
            body_start_ = end + 4;
        }
        const qsizetype body = received_.size() - *body_start_;
        if (body > body_cap_) return std::string();
        if (content_length_) {
            if (body >= *content_length_)
                return received_.mid(*body_start_, *content_length_).toStdString();
            // A reply cut short of its announced length is no reply.
            return at_end ? std::optional<std::string>(std::string()) : std::nullopt;
        }
        if (at_end) return received_.mid(*body_start_).toStdString();
        return std::nullopt;
    }

    // Reads the status line and the headers; false when the reply carries no usable body.
    bool read_header(const QByteArray& header) {
        const QList<QByteArray> lines = header.split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        if (status.size() < 2 || !status[0].startsWith("HTTP/")) return false;
        bool number = false;
        const int code = status[1].toInt(&number);
        if (!number || code < 200 || code > 299) return false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qlonglong length = value.toLongLong(&ok);
                if (!ok || length < 0 || length > body_cap_) return false;
                content_length_ = static_cast<qsizetype>(length);
            } else if (name == "transfer-encoding" && value.toLower() != "identity") {
                return false; // never sent in reply to HTTP/1.0
            }
        }
        return true;
    }

    void finish(std::string body) {
        if (finished_) return;
        finished_ = true;
        deadline_.stop();
        socket_.disconnect(this);
        socket_.abort();
        deleteLater();
        // Last: the answer may delete the request's owner, and this request with it.
        auto done = std::move(done_);
        done(std::move(body));
    }

    QUrl url_;
    qsizetype body_cap_;
    std::function<void(std::string)> done_;
    QTcpSocket socket_;
    QTimer deadline_;
    QByteArray received_;
    std::optional<qsizetype> body_start_;
    std::optional<qsizetype> content_length_;
    bool finished_ = false;
};

} // namespace

void http_get(QObject* owner, const std::string& url, int deadline_ms, std::size_t body_cap,
              std::function<void(std::string body)> done) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    if (!target.isValid() || target.scheme() != "http" || target.host().isEmpty()) {
        done({});
        return;
    }
    (new GetRequest(owner, target, deadline_ms, body_cap, std::move(done)))->start();
}

HttpVersionCheck::HttpVersionCheck(std::string url, int deadline_ms, std::size_t body_cap)
    : url_(std::move(url)), deadline_ms_(deadline_ms), body_cap_(body_cap) {}

HttpVersionCheck::~HttpVersionCheck() = default;

void HttpVersionCheck::Check_Version(std::function<void(bool newer)> done) {
    http_get(&requests_, url_, deadline_ms_, body_cap_,
             [done = std::move(done)](const std::string& body) {
                 done(core::newer_version_in_reply(body));
             });
}

} // namespace corvane::platform
