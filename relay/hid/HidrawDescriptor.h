#pragma once
// The report descriptor of a hidraw node (HIDIOCGRDESCSIZE / HIDIOCGRDESC): hidapi 0.13 has
// no call for it. Nothing when the node cannot be opened or is not a hidraw node.

#include <optional>

#include <QByteArray>

std::optional<QByteArray> ReadHidrawReportDescriptor(const QByteArray& _NodePath);
