/*
 * Builds each event line from the time, the kind and the fields joined by TAB. Write flushes it at
 * once and then passes the event to OnWrite.
 */
#include "app/TEventLog.h"

namespace {

QString Clean(const QString& _Field) {
    QString field = _Field;
    for (QChar& c : field) {
        // Every C0 control character (TAB and LF among them) and DEL becomes a space, so a field
        // can never split a column or a line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = u' ';
        }
    }
    return field;
}

} // namespace

QString TEventLog::Line(const QTime& _Time, const QString& _Kind, const QStringList& _Fields) {
    QString line = _Time.toString(QStringLiteral("HH:mm:ss.zzz")) + u'\t' + _Kind;
    for (const QString& field : _Fields) {
        line += u'\t' + Clean(field);
    }
    return line;
}

void TEventLog::Write(const QString& _Kind, const QStringList& _Fields) {
    const QByteArray bytes = (Line(QTime::currentTime(), _Kind, _Fields) + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), FOut);
    std::fflush(FOut);
    if (OnWrite) {
        OnWrite(_Kind, _Fields);
    }
}
