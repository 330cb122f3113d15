/*
 * Runs a bare libmosquitto client for tests: the constructor connects, waits for the CONNACK and
 * optionally subscribes, pumping the network itself through Poll. The C callbacks receive the
 * probe as userdata and record each message twice: in arrival order in Messages, and as the latest
 * one per topic in FLast. WaitFor drives both the event loop and Poll, so nothing runs on another
 * thread.
 */
#include "tests/support/TMqttProbe.h"

#include <stdexcept>

#include <mosquitto.h>

#include "tests/support/EventLoop.h"

TMqttProbe::TMqttProbe(quint16 _Port, const QString& _Filter, const QString& _User,
                       const QString& _Password) {
    mosquitto_lib_init();
    // A null client id with a clean session lets the library pick an id; this is passed back to
    // each callback.
    FMosq = mosquitto_new(nullptr, true, this);
    if (FMosq == nullptr) {
        throw std::runtime_error("mosquitto_new failed");
    }
    if (!_User.isEmpty()) {
        mosquitto_username_pw_set(FMosq, _User.toUtf8().constData(),
                                  _Password.toUtf8().constData());
    }
    mosquitto_connect_callback_set(FMosq, [](mosquitto*, void* _Self, int _Rc) {
        auto* self = static_cast<TMqttProbe*>(_Self);
        self->FConnacked = true;
        // A nonzero CONNACK code means the broker refused the connection, for example because of
        // bad credentials.
        self->Refused = _Rc != 0;
    });
    mosquitto_subscribe_callback_set(FMosq, [](mosquitto*, void* _Self, int, int, const int*) {
        static_cast<TMqttProbe*>(_Self)->FSubscribed = true;
    });
    mosquitto_message_callback_set(FMosq, [](mosquitto*, void* _Self, const mosquitto_message* _M) {
        auto* self = static_cast<TMqttProbe*>(_Self);
        TMqttMessage message{QString::fromUtf8(_M->topic),
                             QByteArray(static_cast<const char*>(_M->payload), _M->payloadlen),
                             _M->retain};
        // The message is copied into FLast first, because it is then moved into Messages.
        self->FLast[message.Topic] = message;
        self->Messages.push_back(std::move(message));
    });
    // The last argument is the keepalive in seconds.
    if (mosquitto_connect(FMosq, "127.0.0.1", _Port, 30) != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("the probe cannot connect to the broker");
    }
    // Waits for any CONNACK, then checks whether the broker refused the connection.
    if (!WaitFor([this] { return FConnacked; }) || Refused) {
        throw std::runtime_error("the broker refused the probe");
    }
    if (!_Filter.isEmpty()) {
        // Subscribes with QoS 1 and waits for the SUBACK, so no message published afterwards can
        // be missed.
        mosquitto_subscribe(FMosq, nullptr, _Filter.toUtf8().constData(), 1);
        if (!WaitFor([this] { return FSubscribed; })) {
            throw std::runtime_error("the probe's subscription was not acknowledged");
        }
    }
}

TMqttProbe::~TMqttProbe() {
    mosquitto_disconnect(FMosq);
    mosquitto_destroy(FMosq);
}

void TMqttProbe::Poll() {
    // Makes at most eight non-blocking network rounds and stops at the first error, for example a
    // lost connection.
    for (int i = 0; i < 8; ++i) {
        if (mosquitto_loop(FMosq, 0, 64) != MOSQ_ERR_SUCCESS) {
            return;
        }
    }
}

bool TMqttProbe::WaitFor(const std::function<bool()>& _Done, int _Ms) {
    return WaitUntil(
        [&] {
            Poll();
            return _Done();
        },
        _Ms);
}

TMqttMessage TMqttProbe::Last(const QString& _Topic) const {
    const auto found = FLast.find(_Topic);
    // An unseen topic yields a default message whose topic is empty.
    return found == FLast.end() ? TMqttMessage{} : found->second;
}

QList<QByteArray> TMqttProbe::Payloads(const QString& _Topic) const {
    QList<QByteArray> payloads;
    for (const TMqttMessage& message : Messages) {
        if (message.Topic == _Topic) {
            payloads.append(message.Payload);
        }
    }
    return payloads;
}

void TMqttProbe::Publish(const QString& _Topic, const QByteArray& _Payload, bool _Retain) {
    mosquitto_publish(FMosq, nullptr, _Topic.toUtf8().constData(),
                      static_cast<int>(_Payload.size()), _Payload.constData(), 1, _Retain);
    // Publishes with QoS 1; the poll pushes the outgoing packet to the socket right away.
    Poll();
}

void TMqttProbe::Clear() {
    Messages.clear();
    FLast.clear();
}
