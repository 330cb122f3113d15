// The web front's whole request path (TWebApi::Handle over a running controller) on any bytes.
// The input: a method byte, a flags byte (WebSocket upgrade; how many times the request is
// sent, so a lock-out can be reached; the Authorization replaced by the control or the view
// code), then path, Authorization, Origin, Host and remote address up to a NUL each, the
// rest the body. Each answer must be:
// - one of the documented statuses; 404 for a path not documented, whatever else is sent;
// - 200 only for a documented path, 101 only for a GET upgrade of /ws;
// - a refusal a JSON object with an "error" text, and nothing changed (flag and its source);
// - a command done only with the control code; 413 for a body over the limit on an API path.
// Runs in a throw-away HOME: the controller's settings and data folder are its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "fuzz/FuzzSupport.h"
#include "tests/support/TControllerRig.h"
#include "tests/support/TManualClock.h"
#include "web/TWebAccess.h"
#include "web/TWebApi.h"

namespace {

struct TTarget {
    TControllerRig Rig;
    TManualClock AccessClock; // the lock-out's alone: the controller's timers stay still
    std::unique_ptr<TWebAccess> Access;
    std::unique_ptr<TWebApi> Api;
};
TTarget* GTarget = nullptr;

bool Documented(const QString& _Path) {
    for (const char* path :
         {"/", "/marnox.css", "/theme.css", "/marnox.js", "/api/state", "/api/flag", "/ws"}) {
        if (_Path == QLatin1String(path)) {
            return true;
        }
    }
    return false;
}

bool KnownStatus(int _Status) {
    for (const int status : {101, 200, 400, 401, 403, 404, 405, 413, 426, 429}) {
        if (_Status == status) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char home[] = "/tmp/marnox-fuzz-web-XXXXXX";
    FUZZ_CHECK(mkdtemp(home) != nullptr);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (QByteArray(home) + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (QByteArray(home) + "/share").constData(), 1);
    FuzzStartQt();
    GTarget = new TTarget;
    GTarget->Rig.RecordEvents = false;
    GTarget->Rig.Create();
    FUZZ_CHECK(!GTarget->Rig.Controller->Terminated());
    GTarget->Access = std::make_unique<TWebAccess>(GTarget->AccessClock);
    GTarget->Access->LoadOrCreateCodes();
    GTarget->Api = std::make_unique<TWebApi>(*GTarget->Rig.Controller, *GTarget->Access);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    if (_Size < 2) {
        return 0;
    }
    TTarget& t = *GTarget;
    TRaceControl& race = t.Rig.Controller->RaceControl();
    race.ReturnToTiming();
    // Past any lock-out and failure window of an earlier input: each input starts afresh.
    t.AccessClock.Advance(2 * TWebAccess::LockOutMs);

    const std::uint8_t methodByte = _Data[0];
    const std::uint8_t flags = _Data[1];
    const QByteArray rest(reinterpret_cast<const char*>(_Data + 2),
                          static_cast<qsizetype>(_Size - 2));
    QList<QByteArray> fields;
    qsizetype from = 0;
    for (int i = 0; i < 5; ++i) {
        const qsizetype nul = rest.indexOf('\0', from);
        if (nul < 0) {
            fields.append(rest.mid(from));
            from = rest.size();
        } else {
            fields.append(rest.mid(from, nul - from));
            from = nul + 1;
        }
    }
    static const char* const methods[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS"};
    TWebRequest request;
    request.Method = methods[methodByte % 6];
    request.Path = QString::fromUtf8(fields[0]);
    request.Authorization = fields[1];
    if ((flags & 0x10U) != 0) {
        request.Authorization = "Bearer " + t.Access->Codes().Control.toLatin1();
    } else if ((flags & 0x20U) != 0) {
        request.Authorization = "Bearer " + t.Access->Codes().View.toLatin1();
    }
    request.Origin = fields[2];
    request.Host = fields[3];
    request.RemoteAddress = QString::fromLatin1(fields[4]);
    request.Body = rest.mid(from);
    request.WebSocketUpgrade = (flags & 0x01U) != 0;
    const int repeats = 1 + ((flags >> 1) & 0x07);

    for (int i = 0; i < repeats; ++i) {
        const TEtatCourse flagBefore = race.Flag();
        const TFlagSource sourceBefore = race.Source();
        const TWebResponse response = t.Api->Handle(request);
        FUZZ_CHECK(KnownStatus(response.Status));
        if (!Documented(request.Path)) {
            FUZZ_CHECK(response.Status == 404);
        }
        if (response.Status == TWebResponse::SwitchProtocols) {
            FUZZ_CHECK(request.Path == QLatin1String("/ws") && request.Method == "GET" &&
                       request.WebSocketUpgrade);
        }
        const bool api = (request.Path == QLatin1String("/api/state") && request.Method == "GET") ||
                         (request.Path == QLatin1String("/api/flag") && request.Method == "POST");
        if (api && request.Body.size() > TWebApi::MaxBodyBytes) {
            FUZZ_CHECK(response.Status == 413);
        }
        if (response.Status == 200 && request.Path == QLatin1String("/api/flag")) {
            FUZZ_CHECK((flags & 0x10U) != 0 || request.Authorization.trimmed().endsWith(
                                                   t.Access->Codes().Control.toLatin1()));
        }
        if (response.Status != 200 && response.Status != TWebResponse::SwitchProtocols) {
            const QJsonDocument answer = QJsonDocument::fromJson(response.Body);
            FUZZ_CHECK(answer.isObject());
            FUZZ_CHECK(answer.object().value(QStringLiteral("error")).isString());
            FUZZ_CHECK(race.Flag() == flagBefore && race.Source() == sourceBefore);
        }
    }
    return 0;
}
