#pragma once
// Debug output of the HID layer ("marnox.hid").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHid)
