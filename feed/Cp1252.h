#pragma once
// Windows-1252, the code page of the timing PCs. Our own table so the feed decodes the same
// on every platform and Qt build (ICU or not).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Every byte maps to one UTF-16 unit; the five bytes Windows leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) pass through as U+0081 … like Windows' own conversion.
QString DecodeCp1252(QByteArrayView _Bytes);

// Characters outside the code page become '?'.
QByteArray EncodeCp1252(QStringView _Text);
