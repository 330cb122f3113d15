#include "mqtt/TMqttClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>

#include <mosquitto.h>

namespace {

// Debian's store of trusted certificates, for mqtts:// without a CA file of its own.
constexpr const char* SystemCaPath = "/etc/ssl/certs";

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString ErrorText(int _Rc) {
    if (_Rc == MOSQ_ERR_ERRNO) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return QString::fromUtf8(mosquitto_strerror(_Rc));
}

} // namespace

TMqttClient::TMqttClient(TMqttClientOptions _Options, TClock& _Clock, QObject* _Parent)
    : QObject(_Parent), FOptions(std::move(_Options)), FClock(_Clock), FRetry(FClock.CreateTimer()),
      FMisc(FClock.CreateTimer()) {
    InitLibrary();
    FMosq = mosquitto_new(FOptions.ClientId.isEmpty() ? nullptr : qPrintable(FOptions.ClientId),
                          true, this);
    if (FMosq == nullptr) {
        throw std::bad_alloc();
    }
    mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A flag is a few dozen bytes that must go at once, not wait for Nagle's next ACK.
    mosquitto_int_option(FMosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(FMosq, &TMqttClient::OnConnect);
    mosquitto_disconnect_callback_set(FMosq, &TMqttClient::OnDisconnect);
    mosquitto_message_callback_set(FMosq, &TMqttClient::OnMessage);
    mosquitto_log_callback_set(FMosq, &TMqttClient::OnLog);
    if (!FOptions.User.isEmpty()) {
        mosquitto_username_pw_set(
            FMosq, FOptions.User.toUtf8().constData(),
            FOptions.Password.isEmpty() ? nullptr : FOptions.Password.toUtf8().constData());
    }
    if (!FOptions.WillTopic.isEmpty()) {
        const QByteArray topic = FOptions.WillTopic.toUtf8();
        mosquitto_will_set(FMosq, topic.constData(), static_cast<int>(FOptions.WillPayload.size()),
                           FOptions.WillPayload.constData(), 1, true);
    }
    if (FOptions.Tls) {
        const QByteArray ca = FOptions.CaFile.toLocal8Bit();
        mosquitto_tls_set(FMosq, ca.isEmpty() ? nullptr : ca.constData(),
                          ca.isEmpty() ? SystemCaPath : nullptr, nullptr, nullptr, nullptr);
        mosquitto_tls_insecure_set(FMosq, false);
    }
    FRetry->SetSingleShot(true);
    connect(FRetry.get(), &TClockTimer::Timeout, this, &TMqttClient::Attempt);
    FMisc->SetInterval(MiscIntervalMs);
    connect(FMisc.get(), &TClockTimer::Timeout, this, &TMqttClient::Misc);
}

TMqttClient::~TMqttClient() {
    if (FLookupId >= 0) {
        QHostInfo::abortHostLookup(FLookupId);
    }
    DropNotifiers();
    // No callback may reach a half-destroyed object.
    mosquitto_connect_callback_set(FMosq, nullptr);
    mosquitto_disconnect_callback_set(FMosq, nullptr);
    mosquitto_message_callback_set(FMosq, nullptr);
    mosquitto_log_callback_set(FMosq, nullptr);
    mosquitto_destroy(FMosq);
}

void TMqttClient::Start() {
    if (FStarted) {
        return;
    }
    FStarted = true;
    Attempt();
}

void TMqttClient::Stop(const QString& _LastTopic, const QByteArray& _LastPayload) {
    FStarted = false;
    FRetry->Stop();
    if (FConnected) {
        if (!_LastTopic.isEmpty()) {
            Publish(_LastTopic, _LastPayload, true);
        }
        // A clean goodbye: the broker drops the will. Written at once while the socket takes it.
        mosquitto_disconnect(FMosq);
        for (int i = 0; i < 4 && mosquitto_want_write(FMosq); ++i) {
            mosquitto_loop_write(FMosq, 1);
        }
    }
    FConnected = false;
    DropNotifiers();
    FMisc->Stop();
}

void TMqttClient::Attempt() {
    if (!FStarted || FReadNotifier != nullptr || FLookupId >= 0) {
        return;
    }
    ++FAttempts;
    // Addresses go straight to libmosquitto; a host name is looked up without blocking first.
    // TLS then still hands libmosquitto the name (it checks the certificate against it, and
    // looks it up again itself): a name that does not resolve never reaches its blocking lookup.
    if (!QHostAddress(FOptions.Host).isNull()) {
        ConnectTo(FOptions.Host);
        return;
    }
    FLookupId = QHostInfo::lookupHost(FOptions.Host, this, [this](const QHostInfo& _Info) {
        FLookupId = -1;
        for (const QHostAddress& address : _Info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                ConnectTo(FOptions.Tls ? FOptions.Host : address.toString());
                return;
            }
        }
        Lost(QStringLiteral("cannot find the broker's host %1: %2")
                 .arg(FOptions.Host, _Info.error() == QHostInfo::NoError
                                         ? QStringLiteral("no IPv4 address")
                                         : _Info.errorString()));
    });
}

void TMqttClient::ConnectTo(const QString& _Address) {
    FRefused = false;
    FTlsError.clear();
    const int rc = mosquitto_connect_async(FMosq, _Address.toUtf8().constData(), FOptions.Port,
                                           FOptions.KeepAliveS);
    if (rc != MOSQ_ERR_SUCCESS && mosquitto_socket(FMosq) < 0) {
        Lost(QStringLiteral("cannot connect to the broker %1:%2: %3")
                 .arg(FOptions.Host)
                 .arg(FOptions.Port)
                 .arg(FailureText(rc)));
        return;
    }
    Watch();
    FMisc->Start();
}

void TMqttClient::Watch() {
    DropNotifiers();
    const int fd = mosquitto_socket(FMosq);
    if (fd < 0) {
        return;
    }
    FReadNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TMqttClient::ReadReady);
    FWriteNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TMqttClient::WriteReady);
    UpdateWrite();
}

void TMqttClient::DropNotifiers() {
    // The descriptor may be closed already and soon reused: stop watching it now, free later
    // (this may run inside the notifier's own signal).
    for (QSocketNotifier** notifier : {&FReadNotifier, &FWriteNotifier}) {
        if (*notifier != nullptr) {
            (*notifier)->setEnabled(false);
            (*notifier)->disconnect(this);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
}

void TMqttClient::UpdateWrite() {
    if (FWriteNotifier != nullptr) {
        FWriteNotifier->setEnabled(mosquitto_want_write(FMosq));
    }
}

void TMqttClient::ReadReady() {
    AfterIo(mosquitto_loop_read(FMosq, 1));
}

void TMqttClient::WriteReady() {
    AfterIo(mosquitto_loop_write(FMosq, 1));
}

void TMqttClient::Misc() {
    if (FReadNotifier == nullptr) {
        FMisc->Stop();
        return;
    }
    AfterIo(mosquitto_loop_misc(FMosq));
}

void TMqttClient::AfterIo(int _Rc) {
    if (mosquitto_socket(FMosq) < 0) {
        // libmosquitto closed the socket (its disconnect callback may have said why already).
        Lost(FConnected ? QString()
                        : FailureText(_Rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : _Rc));
        return;
    }
    if (_Rc != MOSQ_ERR_SUCCESS && _Rc != MOSQ_ERR_NO_CONN) {
        mosquitto_disconnect(FMosq);
        Lost(FailureText(_Rc));
        return;
    }
    UpdateWrite();
}

QString TMqttClient::FailureText(int _Rc) const {
    if (_Rc != MOSQ_ERR_TLS) {
        return ErrorText(_Rc);
    }
    // libmosquitto only says "a TLS error"; the operator needs to know it was the certificate.
    return QStringLiteral("the TLS handshake failed (%1): the broker's certificate is not "
                          "signed by a trusted authority or not made out to %2")
        .arg(FTlsError.isEmpty() ? ErrorText(_Rc) : FTlsError, FOptions.Host);
}

void TMqttClient::Lost(const QString& _Why) {
    DropNotifiers();
    FMisc->Stop();
    const bool wasConnected = FConnected;
    FConnected = false;
    if (wasConnected) {
        Q_EMIT Disconnected();
    } else if (!FRefused && !_Why.isEmpty()) {
        Report(_Why.startsWith(QStringLiteral("cannot"))
                   ? _Why
                   : QStringLiteral("cannot connect to the broker %1:%2: %3")
                         .arg(FOptions.Host)
                         .arg(FOptions.Port)
                         .arg(_Why));
    }
    if (FStarted && !FRetry->IsActive()) {
        FScheduledMs = FRetryMs;
        FRetry->Start(FRetryMs);
        FRetryMs = std::min(FRetryMs * 2, MaxRetryMs);
    }
}

void TMqttClient::Report(const QString& _Text) {
    if (_Text != FLastFailure) {
        FLastFailure = _Text;
        Q_EMIT Failed(_Text);
    }
}

// QoS 0: the connection's order is the order of the state, and a connection lost loses nothing
// the next one does not publish again; a QoS 1 message libmosquitto kept across connections
// would be sent again after the fresh state and overwrite it with an old one.
bool TMqttClient::Publish(const QString& _Topic, const QByteArray& _Payload, bool _Retain) {
    if (!FConnected) {
        return false;
    }
    const QByteArray topic = _Topic.toUtf8();
    const int rc =
        mosquitto_publish(FMosq, nullptr, topic.constData(), static_cast<int>(_Payload.size()),
                          _Payload.constData(), 0, _Retain);
    UpdateWrite();
    return rc == MOSQ_ERR_SUCCESS;
}

void TMqttClient::Subscribe(const QString& _Filter) {
    if (FFilters.contains(_Filter)) {
        return;
    }
    FFilters.append(_Filter);
    if (FConnected) {
        mosquitto_subscribe(FMosq, nullptr, _Filter.toUtf8().constData(), 1);
        UpdateWrite();
    }
}

void TMqttClient::OnConnect(mosquitto* /*_Mosq*/, void* _Self, int _Rc) {
    auto* self = static_cast<TMqttClient*>(_Self);
    if (_Rc != 0) {
        // The broker closes the connection next; one line per kind of refusal, then retries.
        self->FRefused = true;
        self->Report(QStringLiteral("the broker %1:%2 refused the connection: %3")
                         .arg(self->FOptions.Host)
                         .arg(self->FOptions.Port)
                         .arg(QString::fromUtf8(mosquitto_connack_string(_Rc))));
        return;
    }
    self->FConnected = true;
    self->FRetryMs = FirstRetryMs;
    self->FLastFailure.clear();
    for (const QString& filter : self->FFilters) {
        mosquitto_subscribe(self->FMosq, nullptr, filter.toUtf8().constData(), 1);
    }
    Q_EMIT self->Connected();
}

void TMqttClient::OnDisconnect(mosquitto* /*_Mosq*/, void* /*_Self*/, int /*_Rc*/) {
    // AfterIo sees the closed socket and handles it, outside libmosquitto's call.
}

void TMqttClient::OnLog(mosquitto* /*_Mosq*/, void* _Self, int _Level, const char* _Text) {
    // Only OpenSSL's reasons are kept: everything else reaches us as return codes.
    if (_Level == MOSQ_LOG_ERR && _Text != nullptr && std::strstr(_Text, "OpenSSL") != nullptr) {
        auto* self = static_cast<TMqttClient*>(_Self);
        if (self->FTlsError.isEmpty()) {
            self->FTlsError = QString::fromUtf8(_Text);
        }
    }
}

void TMqttClient::OnMessage(mosquitto* /*_Mosq*/, void* _Self, const mosquitto_message* _Message) {
    auto* self = static_cast<TMqttClient*>(_Self);
    Q_EMIT self->MessageReceived(
        QString::fromUtf8(_Message->topic),
        QByteArray(static_cast<const char*>(_Message->payload), _Message->payloadlen),
        _Message->retain);
}
