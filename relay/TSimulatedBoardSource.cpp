/*
 * Keeps the simulated boards and plays the plug cycle the controller expects from any source. Plug
 * gives each plug a new "simulated:N" path and emits Changed, Unplug drops the relays and names
 * the old path as gone, Enumerate lists plugged boards under their current path, Acquire ties a
 * board to that path and Release unties it. FPlugPath and FAcquiredPath together decide whether a
 * board is listed, can be acquired and answers requests. A board plugged again while its old plug
 * is still held stays unlisted until Release, which then asks for a rescan.
 */
#include "relay/TSimulatedBoardSource.h"

#include <algorithm>

TSimulatedBoardSource::TSimulatedBoardSource(QObject* _Parent) : THidDeviceSource(_Parent) {}

TSimulatedBoardSource::~TSimulatedBoardSource() = default;

TSimulatedRelayBoard* TSimulatedBoardSource::AddBoard(const QString& _Identifier, int _RelayCount,
                                                      bool _Plugged) {
    // The board's constructor is private with this class as friend, so it is built with new here
    // rather than through make_unique.
    FBoards.push_back(std::unique_ptr<TSimulatedRelayBoard>(
        new TSimulatedRelayBoard(this, _Identifier, _RelayCount)));
    TSimulatedRelayBoard* board = FBoards.back().get();
    if (_Plugged) {
        Plug(board);
    }
    return board;
}

void TSimulatedBoardSource::Plug(TSimulatedRelayBoard* _Board) {
    if (_Board->FPlugged) {
        return;
    }
    _Board->FPlugged = true;
    // FNextPlug only grows, so a board plugged, unplugged and plugged again gets a path it never
    // had, e.g. "simulated:1" then "simulated:3" if another board took 2; the controller sees a
    // new arrival.
    _Board->FPlugPath = "simulated:" + QByteArray::number(FNextPlug++);
    // Nothing is gone, so the list is empty; the rescan finds the new path by enumeration.
    Q_EMIT Changed({});
}

void TSimulatedBoardSource::Unplug(TSimulatedRelayBoard* _Board) {
    if (!_Board->FPlugged) {
        return;
    }
    // Relays of a real board drop when it loses power.
    _Board->FPlugged = false;
    _Board->SetMask(0);
    // The old path in the gone list removes the board's entry at the next rescan even before the
    // enumeration is compared.
    Q_EMIT Changed({_Board->FPlugPath});
}

std::optional<std::vector<THidDeviceInfo>> TSimulatedBoardSource::Enumerate() {
    std::vector<THidDeviceInfo> listed;
    for (const auto& board : FBoards) {
        // Still held under an earlier plug: it shows up again once released.
        const bool heldElsewhere =
            !board->FAcquiredPath.isEmpty() && board->FAcquiredPath != board->FPlugPath;
        if (board->FPlugged && !heldElsewhere) {
            THidDeviceInfo info = board->Info();
            info.Path = board->FPlugPath;
            listed.push_back(std::move(info));
        }
    }
    return listed;
}

THidDevice* TSimulatedBoardSource::Acquire(const THidDeviceInfo& _Info) {
    const auto it = std::find_if(FBoards.begin(), FBoards.end(), [&](const auto& _B) {
        return _B->FPlugged && _B->FPlugPath == _Info.Path && _B->FAcquiredPath.isEmpty();
    });
    if (it == FBoards.end()) {
        return nullptr;
    }
    TSimulatedRelayBoard* board = it->get();
    board->FAcquiredPath = board->FPlugPath;
    board->SetPath(board->FPlugPath);
    return board;
}

void TSimulatedBoardSource::Release(THidDevice* _Device) {
    const auto it = std::find_if(FBoards.begin(), FBoards.end(),
                                 [_Device](const auto& _B) { return _B.get() == _Device; });
    if (it == FBoards.end()) {
        return;
    }
    TSimulatedRelayBoard* board = it->get();
    // Plugged again under a new path while the old one was still held: Enumerate hid the board, so
    // Changed now lets a rescan find it.
    const bool replugged = board->FPlugged && board->FAcquiredPath != board->FPlugPath;
    board->FAcquiredPath.clear();
    if (replugged) {
        Q_EMIT Changed({});
    }
}
