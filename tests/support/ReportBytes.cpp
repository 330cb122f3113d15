/*
 * Turns board reports into the upper-case, space-separated hex text the tests compare, and drains
 * a board's reports.
 */
#include "tests/support/ReportBytes.h"

#include "relay/TSimulatedRelayBoard.h"

std::string Hex(const QByteArray& _Report) {
    return _Report.toHex(' ').toUpper().toStdString();
}

std::vector<std::string> Hex(const QList<QByteArray>& _Reports) {
    std::vector<std::string> out;
    for (const QByteArray& r : _Reports) {
        out.push_back(Hex(r));
    }
    return out;
}

std::vector<std::string> TakeReports(TSimulatedRelayBoard* _Board) {
    // Read before clearing, so each report is returned once and never again.
    std::vector<std::string> out = Hex(_Board->Reports());
    _Board->ClearReports();
    return out;
}
