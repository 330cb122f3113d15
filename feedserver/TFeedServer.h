#pragma once
// A timing-feed server on 127.0.0.1 for demos, tests and rehearsals.
//
// All clients share one live run, as with a real timing PC: the run starts when a client
// connects and no run is going on, and a client that joins later gets the feed from where the
// run stands (the demo repeats its race information every second, so it learns the flag at
// once). Without loop or once, a finished run leaves the clients connected and the next
// client to connect starts a new run for everyone. With once, the server closes every client
// after the run, once their data is written, and reports Finished.

#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include "feedserver/TFeedPlayer.h"
#include "feedserver/TFeedSchedule.h"

class QTcpSocket;

struct TFeedServerOptions {
    double Speed = 1.0;
    bool Loop = false;
    bool Once = false;
};

class TFeedServer : public QObject {
    Q_OBJECT
public:
    // A client line longer than this is discarded, so a client cannot grow our memory.
    static constexpr qsizetype MaxClientLineBytes = 16384;
    static constexpr qint64 ReadBufferBytes = 64 * 1024;
    // A client that lets this much pile up unread is dropped rather than buffered for ever.
    static constexpr qint64 MaxPendingBytes = 8 * 1024 * 1024;
    // With once: how long closing clients may take to read the end of the run.
    static constexpr int CloseGraceMs = 5000;

    TFeedServer(TFeedSchedule _Schedule, TFeedServerOptions _Options, QObject* _Parent = nullptr);
    ~TFeedServer() override;

    // Port 0 picks a free one; Port() tells which.
    bool Listen(quint16 _Port, QString* _Error);
    quint16 Port() const { return FServer.serverPort(); }
    int ClientCount() const { return static_cast<int>(FClients.size()); }
    TFeedPlayer& Player() { return FPlayer; }

Q_SIGNALS:
    // One log event: a kind ("connected", "received", "run" …) and its fields.
    void Log(const QString& _Kind, const QStringList& _Fields);
    // A line a client sent (CR LF or LF removed, decoded from Windows-1252).
    void ClientLine(const QString& _Peer, const QString& _Line);
    // With once: the run is over and every client is closed.
    void Finished();

private:
    struct TClient {
        QTcpSocket* Socket = nullptr;
        QString Peer;
        QByteArray Pending;    // bytes of an incomplete line
        bool Skipping = false; // inside an overlong line, until its LF
    };

    void OnNewConnection();
    void OnReadyRead(QTcpSocket* _Socket);
    void OnDisconnected(QTcpSocket* _Socket);
    void Broadcast(const QByteArray& _Line);
    void OnRunFinished();
    void CheckFinished();
    TClient* Find(QTcpSocket* _Socket);

    QTcpServer FServer;
    TFeedServerOptions FOptions;
    TFeedPlayer FPlayer;
    std::vector<TClient> FClients;
    bool FClosing = false; // once: the run is over, clients are being closed
    bool FReported = false;
};
