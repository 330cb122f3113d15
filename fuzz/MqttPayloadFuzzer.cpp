// What another machine may send a node: bytes as a flag command (cmnd/flag) and as a leader's
// flag document. Neither reader may crash or take something it should refuse: a command taken
// is a flag name or "timing" once trimmed, within the size limit and valid UTF-8; a document
// taken is a JSON object whose "state" names the flag read; a refusal quotes the payload short
// and printable; and a document this program writes always reads back as its flag.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "app/TRaceControl.h"
#include "fuzz/FuzzSupport.h"
#include "mqtt/MqttPayloads.h"

namespace {

void CheckRefusal(const QString& _Error) {
    FUZZ_CHECK(!_Error.isEmpty());
    FUZZ_CHECK(_Error.size() < 400);
    for (const QChar c : _Error) {
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*_Argc*/, char*** /*_Argv*/) {
    FuzzStartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    const QByteArray bytes(reinterpret_cast<const char*>(_Data), static_cast<qsizetype>(_Size));

    QString error;
    if (const auto command = ParseFlagCommand(bytes, &error)) {
        FUZZ_CHECK(bytes.size() <= MaxCommandBytes);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = QString(decoder(bytes)).trimmed();
        FUZZ_CHECK(!decoder.hasError());
        if (const auto* flag = std::get_if<TEtatCourse>(&*command)) {
            FUZZ_CHECK(TRaceControl::FlagFromName(text) == *flag);
        } else {
            FUZZ_CHECK(text.compare(QStringLiteral("timing"), Qt::CaseInsensitive) == 0);
        }
    } else {
        CheckRefusal(error);
    }

    error.clear();
    if (const auto flag = ParseFlagPayload(bytes, &error)) {
        FUZZ_CHECK(bytes.size() <= MaxFlagDocumentBytes);
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        FUZZ_CHECK(document.isObject());
        FUZZ_CHECK(TRaceControl::FlagFromName(
                       document.object().value(QStringLiteral("state")).toString()) == *flag);
        // Written back as this program writes it, it reads the same.
        const QByteArray written =
            FlagPayload(*flag, fsNetwork, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        FUZZ_CHECK(ParseFlagPayload(written, nullptr) == flag);
    } else {
        CheckRefusal(error);
    }
    return 0;
}
