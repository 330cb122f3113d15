/*
 * Picks the relay boards out of the HID devices the controller reports by vendor and product IDs,
 * and claims each one when it can. It reads each board's report once and builds one status record
 * per board. The identifier decides the state: the first board with an identifier is listed, later
 * boards with the same identifier are ignored, and an empty one is unreadable.
 */
#include "relay/BoardProbe.h"

#include <QSet>

#include "relay/BoardTypes.h"
#include "relay/RelayProtocol.h"
#include "relay/hid/THidDeviceController.h"

std::vector<TBoardStatus> ProbeBoards(THidDeviceController& _Controller) {
    std::vector<TBoardStatus> boards;
    QSet<QString> seen;
    for (THidDevice* device : _Controller.Devices()) {
        const std::optional<TBoardMatch> match = MatchBoardType(device->Info());
        if (!match) {
            continue;
        }
        // The read is tried even when CheckOut fails; only a device that was actually claimed is
        // checked back in.
        const bool claimed = _Controller.CheckOut(device);
        const std::optional<TBoardReport> report = ReadBoardReport(device);
        if (claimed) {
            _Controller.CheckIn(device);
        }
        TBoardStatus b;
        b.Path = device->Path();
        b.TypeRelay = match->TypeRelay;
        b.SizeGuessed = match->Guessed;
        b.Id = report ? report->Id : QString();
        b.Relays = report ? report->State : std::nullopt;
        // No state byte came back: the request failed, or the report was not the boards' length.
        b.ReadFailing = !b.Relays.has_value();
        if (b.Id.isEmpty()) {
            b.State = bsUnreadable;
        } else if (seen.contains(b.Id)) {
            b.State = bsIgnored;
        } else {
            seen.insert(b.Id);
            b.State = bsListed;
        }
        // Nothing has been commanded yet, so the expected state is the read bits, or 0 when none
        // were read.
        b.Expected = b.Relays.value_or(0);
        boards.push_back(std::move(b));
    }
    return boards;
}
