/*
 * Passes a file list from a later start to a running one over a local socket. hand_over() is the
 * blocking client side, while listen() and take_connection() form the event-driven server side,
 * which answers with one byte and then emits files_handed().
 */
#include "platform/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tonvale::platform {

namespace {

// Fixed for writer and reader alike, so that programs built with different Qt releases still agree
// on the encoding.
constexpr auto kStreamVersion = QDataStream::Qt_6_4;
constexpr char kTaken = '1';
// A list larger than this is not a list of file names.
constexpr qint64 kMaxMessageBytes = 16 << 20;

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    // Only the user may connect (the runtime folder is theirs anyway).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] { take_connection(); });
}

QString SingleInstance::socket_path() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + QStringLiteral("/org.tonvale.Tonvale.window");
}

bool SingleInstance::hand_over(const QStringList& files, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(socket_path());
    if (!socket.waitForConnected(timeout_ms)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << files;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeout_ms)) return false;
    // timeout_ms applies to each wait separately, so connecting, writing and waiting for the
    // answer can together take longer than it.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeout_ms)) return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

// Call hand_over() first: the retry removes whatever socket holds the path, which could cut a
// running instance off from later starts.
bool SingleInstance::listen() {
    const QString path = socket_path();
    if (server_.listen(path)) return true;
    // Nobody answered on it (hand_over came first), so it is a leftover.
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

void SingleInstance::take_connection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // deleteLater() waits for the event loop, so the socket outlives the handler below even if
        // it disconnects at once.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.setVersion(kStreamVersion);
            // The list may arrive in pieces: when data runs short, the transaction restores the
            // bytes already read, and the next readyRead decodes from the start.
            in.startTransaction();
            QStringList files;
            in >> files;
            if (!in.commitTransaction()) return;  // more to come
            socket->putChar(kTaken);
            socket->flush();
            socket->disconnectFromServer();
            emit files_handed(files);
        });
    }
}

}  // namespace tonvale::platform
