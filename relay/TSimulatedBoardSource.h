#pragma once
// The source of simulated relay boards; add it to the controller like any other source.
// Each plug gets a fresh path ("simulated:N"), as a re-plugged board gets a fresh hidraw
// node. A board unplugged and plugged in again before the controller let go of it comes back
// once the controller released it.

#include <memory>
#include <vector>

#include "relay/TSimulatedRelayBoard.h"
#include "relay/hid/THidDeviceSource.h"

class TSimulatedBoardSource : public THidDeviceSource {
    Q_OBJECT
public:
    explicit TSimulatedBoardSource(QObject* _Parent = nullptr);
    ~TSimulatedBoardSource() override;

    // A new board, plugged in at once unless told otherwise. The source keeps it.
    TSimulatedRelayBoard* AddBoard(const QString& _Identifier, int _RelayCount = 2,
                                   bool _Plugged = true);
    const std::vector<std::unique_ptr<TSimulatedRelayBoard>>& Boards() const { return FBoards; }

    bool Start() override { return true; }
    std::optional<std::vector<THidDeviceInfo>> Enumerate() override;
    THidDevice* Acquire(const THidDeviceInfo& _Info) override;
    void Release(THidDevice* _Device) override;

private:
    friend class TSimulatedRelayBoard;
    void Plug(TSimulatedRelayBoard* _Board);
    void Unplug(TSimulatedRelayBoard* _Board);

    std::vector<std::unique_ptr<TSimulatedRelayBoard>> FBoards;
    int FNextPlug = 1;
};
