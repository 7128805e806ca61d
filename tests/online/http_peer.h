// A loopback HTTP peer that answers with fixed bytes, for the transport faults a sound service
// never shows (a stalled or trickling answer, an array, an answer past the size limit, a dropped
// connection). It records every request it read.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// Listens on a free loopback port and hands each connection's readable bytes to read().
class loopback_listener : public QObject {
  public:
    loopback_listener() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }

    // The end of the first whole message in buffer (headers and a Content-Length body), or -1
    // while it is not in yet.
    static qsizetype message_end(const QByteArray &buffer) {
        const qsizetype head = buffer.indexOf("\r\n\r\n");
        if (head < 0) return -1;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(head).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        return buffer.size() >= head + 4 + length ? head + 4 + length : -1;
    }

  protected:
    virtual void read(QTcpSocket *s) = 0;

  private:
    QTcpServer server_;
};

class http_peer : public loopback_listener {
  public:
    enum class act {
        answer,  // write the bytes and close
        close,   // close without a word (after reading the request)
        stall,   // never answer
        trickle, // write the bytes one every 50 ms
        late,    // write the bytes after 300 ms and close
    };
    struct step {
        act what = act::answer;
        QByteArray bytes;
    };
    struct seen_request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // The steps are taken one per request, in order; the last one repeats.
    QList<step> script;
    QList<seen_request> seen;

    static QByteArray http(int status, const QByteArray &body, const QByteArray &type = "application/json",
                           const QByteArray &extra = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" +
               extra + "\r\n" + body;
    }
    // The same body without a length, in one chunk: only the bytes themselves can tell its size.
    static QByteArray chunked(const QByteArray &body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
               "Connection: close\r\n\r\n" +
               QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    }

  private:
    void read(QTcpSocket *s) override {
        QByteArray &buffer = buffers_[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        seen_request r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length) return;
        r.body = buffer.mid(end + 4, length);
        buffers_.remove(s);
        const step todo =
            script.isEmpty() ? step{act::close, {}} : script.value(qMin(seen.size(), script.size() - 1));
        seen.append(r);
        switch (todo.what) {
        case act::answer:
            s->write(todo.bytes);
            s->disconnectFromHost();
            break;
        case act::close:
            s->disconnectFromHost();
            break;
        case act::stall:
            break;
        case act::late:
            QTimer::singleShot(300, s, [s, bytes = todo.bytes] {
                s->write(bytes);
                s->disconnectFromHost();
            });
            break;
        case act::trickle: {
            auto *timer = new QTimer(s);
            auto left = std::make_shared<QByteArray>(todo.bytes);
            connect(timer, &QTimer::timeout, s, [s, left, timer] {
                if (left->isEmpty()) {
                    timer->stop();
                    s->disconnectFromHost();
                    return;
                }
                s->write(left->left(1));
                left->remove(0, 1);
            });
            timer->start(50);
            break;
        }
        }
    }

    QMap<QTcpSocket *, QByteArray> buffers_;
};
