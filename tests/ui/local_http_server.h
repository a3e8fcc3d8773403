#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

namespace corvane::test {

// A small HTTP server on 127.0.0.1 for the version-check tests: answers every request with the
// reply set here, or keeps silent, and remembers the last request it read.
class LocalHttpServer {
public:
    int status = 200;
    QByteArray body;
    bool answer = true;      // false: accept the connection and never answer
    bool send_length = true; // send a Content-Length header
    bool close_after = true; // false: keep the connection open after the reply
    QByteArray request;      // the last request, headers included

    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return server_.serverPort(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    void stop() { server_.close(); }

private:
    void serve(QTcpSocket* socket) {
        auto* received = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [received] { delete received; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            if (!received->contains("\r\n\r\n")) return;
            request = *received;
            if (!answer) return;
            QByteArray reply =
                "HTTP/1.0 " + QByteArray::number(status) + " Reason\r\nContent-Type: text/html\r\n";
            if (send_length) reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            socket->write(reply + "\r\n" + body);
            if (close_after) socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
};

} // namespace corvane::test
