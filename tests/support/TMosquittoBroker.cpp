/*
 * Runs a real mosquitto process for tests: its port is taken once at construction, and its
 * configuration, log and password files live in a temporary folder owned by the object. Each Start
 * rewrites the configuration, launches the broker and probes the port until it accepts a
 * connection. Kill ends the process with SIGKILL and drops it, so a later Start brings the broker
 * back on the same port with fresh state. The helpers throw std::runtime_error whenever a step
 * fails.
 */
#include "tests/support/TMosquittoBroker.h"

#include <stdexcept>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// Searches only /usr/sbin and /usr/bin, where Debian installs the mosquitto binaries.
QString MosquittoTool(const QString& _Name) {
    const QString found = QStandardPaths::findExecutable(
        _Name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (found.isEmpty()) {
        throw std::runtime_error(_Name.toStdString() +
                                 " not found (scripts/debian-packages.txt installs mosquitto)");
    }
    return found;
}

// Port 0 makes the system choose a free port; the server closes when it goes out of scope, which
// leaves the port for the broker to bind.
quint16 FreePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("no free port for the broker");
    }
    return server.serverPort();
}

// Run as root, mosquitto would switch to the user "mosquitto", who cannot read our folder.
QString CurrentUser() {
    const passwd* entry = getpwuid(geteuid());
    // Falls back to "root" when the effective uid has no passwd entry.
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

} // namespace

TMosquittoBroker::TMosquittoBroker(QStringList _ExtraConfig, bool _Start)
    : FExtra(std::move(_ExtraConfig)), FPort(FreePort()) {
    if (!FDir.isValid()) {
        throw std::runtime_error("no temporary folder for the broker");
    }
    if (_Start) {
        Start();
    }
}

TMosquittoBroker::~TMosquittoBroker() {
    Kill();
}

QString TMosquittoBroker::Url() const {
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(FPort);
}

void TMosquittoBroker::AddUser(const QString& _User, const QString& _Password) {
    const QString file = Path(QStringLiteral("passwd"));
    QStringList args{QStringLiteral("-b"), file, _User, _Password};
    // With -c, mosquitto_passwd creates the file anew, so it is passed only for the first user;
    // later users are added to the existing file.
    if (!QFile::exists(file)) {
        args.prepend(QStringLiteral("-c"));
    }
    QProcess tool;
    tool.start(MosquittoTool(QStringLiteral("mosquitto_passwd")), args);
    // A timeout and a nonzero exit code both count as failure, and the tool's stderr goes into the
    // message.
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
        throw std::runtime_error("mosquitto_passwd failed: " +
                                 tool.readAllStandardError().toStdString());
    }
}

void TMosquittoBroker::Start() {
    if (Running()) {
        return;
    }
    QFile config(Path(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the broker's configuration");
    }
    QStringList lines{
        QStringLiteral("listener %1 127.0.0.1").arg(FPort),
        QStringLiteral("persistence false"),
        QStringLiteral("set_tcp_nodelay true"),
        QStringLiteral("user ") + CurrentUser(),
        QStringLiteral("log_dest file ") + Path(QStringLiteral("broker.log")),
        QStringLiteral("log_type all"),
    };
    // The default is added only when no extra line mentions allow_anonymous, so a test can turn
    // anonymous access off.
    if (!FExtra.join(u'\n').contains(QStringLiteral("allow_anonymous"))) {
        lines.append(QStringLiteral("allow_anonymous true"));
    }
    for (const QString& line : FExtra) {
        // Each line is copied before the replace, so FExtra keeps the %DIR% token and the next
        // Start substitutes it again.
        lines.append(QString(line).replace(QStringLiteral("%DIR%"), FDir.path()));
    }
    config.write((lines.join(u'\n') + u'\n').toUtf8());
    config.close();

    FProcess = std::make_unique<QProcess>();
    // Its own log file says everything (Log()); the console would only hear its root warning.
    FProcess->setStandardOutputFile(QProcess::nullDevice());
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    FProcess->start(MosquittoTool(QStringLiteral("mosquitto")),
                    {QStringLiteral("-c"), config.fileName()});
    if (!FProcess->waitForStarted(5000)) {
        throw std::runtime_error("mosquitto did not start");
    }
    // Bounded wait for its listener: setup, not a test's timing.
    const QDeadlineTimer deadline(10000);
    // Each round waits up to 200 ms for a connection and then sleeps 20 ms, until the 10 s
    // deadline expires.
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, FPort);
        if (probe.waitForConnected(200)) {
            return;
        }
        // A broker that has exited will never listen, so the loop stops and the log shows why.
        if (FProcess->state() == QProcess::NotRunning) {
            break;
        }
        QThread::msleep(20);
    }
    throw std::runtime_error("mosquitto is not listening: " + Log().toStdString());
}

void TMosquittoBroker::Kill() {
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(FProcess->processId()), SIGKILL);
        // Waits for the killed process so that QProcess sees it finish before the object is
        // dropped.
        FProcess->waitForFinished(5000);
    }
    FProcess.reset();
}

bool TMosquittoBroker::Running() const {
    return FProcess && FProcess->state() == QProcess::Running;
}

QString TMosquittoBroker::Log() const {
    QFile log(Path(QStringLiteral("broker.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
