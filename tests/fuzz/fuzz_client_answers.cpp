// Service answers as the account client reads them: a loopback server answers every request of a
// sign-in (login, the progress document, the event queue) and of the leaderboard with the input,
// and the client's cloud document is then overlaid on a profile.
#include "content/module_manager.h"
#include "online/account_client.h"
#include "progress/profile.h"
#include "tests/fuzz/fuzz_support.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace {
QTcpServer *g_server = nullptr;
QByteArray g_answer;
QTemporaryDir *g_storage = nullptr;

void serve(QTcpSocket *socket) {
    auto request = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request] {
        request->append(socket->readAll());
        if (!request->contains("\r\n\r\n")) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(g_answer.size()) + "\r\n\r\n" + g_answer);
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::init(argc, argv);
    if (!module_manager::mount()) std::abort();
    g_storage = new QTemporaryDir;
    g_server = new QTcpServer;
    QObject::connect(g_server, &QTcpServer::newConnection, g_server, [] {
        while (QTcpSocket *socket = g_server->nextPendingConnection()) serve(socket);
    });
    if (!g_server->listen(QHostAddress::LocalHost)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_answer = fuzz_support::bytes(data, size);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(g_server->serverPort());
    account_client client;
    client.enabled = true;
    client.qa_mode = true; // plain HTTP to the loopback address
    client.account_url = base + QStringLiteral("/api/index.php");
    client.service_url = base + QStringLiteral("/kelvano/api/index.php");
    client.storage = g_storage->path();
    (void)QCoro::waitFor(client.login(QStringLiteral("fuzzer"), QStringLiteral("fuzzer-password")));
    (void)QCoro::waitFor(client.leaderboard());
    profile p;
    p.apply_cloud(client.cloud());
    (void)p.points();
    client.clear_session();
    return 0;
}
