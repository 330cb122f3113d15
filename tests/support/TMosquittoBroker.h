#pragma once
// Debian's mosquitto for tests: started on 127.0.0.1 on a free port with a configuration file
// written here (no persistence: a restarted broker knows nothing until clients publish again),
// stopped by its process id. Extra configuration lines (users, ACLs) come from the test;
// AddUser writes the password file they name; %DIR% in a line is the broker's folder. Throws when
// the broker cannot be started.

#include <memory>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TMosquittoBroker {
public:
    // Started at once unless _Start is false (a broker that is down when a node starts).
    explicit TMosquittoBroker(QStringList _ExtraConfig = {}, bool _Start = true);
    ~TMosquittoBroker();
    TMosquittoBroker(const TMosquittoBroker&) = delete;
    TMosquittoBroker& operator=(const TMosquittoBroker&) = delete;

    // On the same port every time; returns once it accepts connections.
    void Start();
    // SIGKILL, as a crashed or powered-off broker: nobody gets a goodbye.
    void Kill();
    bool Running() const;

    quint16 Port() const { return FPort; }
    QString Url() const;
    // A file in the broker's own folder (password file, ACL file).
    QString Path(const QString& _Name) const { return FDir.filePath(_Name); }
    // A user of password_file Path("passwd") (create it before Start).
    void AddUser(const QString& _User, const QString& _Password);
    // What the broker wrote to its log, for failure messages.
    QString Log() const;

private:
    QTemporaryDir FDir;
    QStringList FExtra;
    quint16 FPort = 0;
    std::unique_ptr<QProcess> FProcess;
};
