#pragma once
// One window per user session: the first start of the window program
// listens on a local socket in the user's runtime folder; a later start
// hands its files over that socket to the running window and ends. The
// socket is private to the user (the runtime folder is theirs alone), and
// what comes over it is only a list of file names, which the window then
// treats as a drop.
//
// Wire format: the later start writes one QStringList (QDataStream, Qt 6.4
// format) and waits for one byte, '1', which the running window writes once
// it has taken the list.
//
// Threads: user-interface thread only.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tonvale::platform {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QObject* parent = nullptr);

    // The socket's path: the runtime folder's org.tonvale.Tonvale.window.
    static QString socket_path();

    // Hands `files` (possibly none) to a running window. True once that
    // window has taken them; false when none listens or it did not answer
    // within `timeout_ms` (this start then opens a window of its own).
    static bool hand_over(const QStringList& files, int timeout_ms = 5000);

    // Listens for later starts. A socket left by a program that ended
    // without removing it (nobody answers on it) is replaced. False when no
    // socket can be made: the window then runs on its own.
    bool listen();
    bool listening() const { return server_.isListening(); }

  signals:
    // A later start handed these files over (absolute paths).
    void files_handed(const QStringList& files);

  private:
    void take_connection();

    QLocalServer server_;
};

}  // namespace tonvale::platform
