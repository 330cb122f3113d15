/*
 * Gives the abstract protocol base its constructor and out-of-line destructor.
 */
#include "feed/TFeedProtocol.h"

TFeedProtocol::TFeedProtocol(QObject* _Parent) : QObject(_Parent) {}

TFeedProtocol::~TFeedProtocol() = default;
