/*
 * Defines the category; debug messages stay off unless enabled.
 */
#include "relay/hid/HidLog.h"

Q_LOGGING_CATEGORY(lcHid, "marnox.hid", QtInfoMsg)
