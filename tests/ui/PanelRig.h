#pragma once
// A shown main window beside a configuration database and simulated boards, for the tests of
// the channel panels and themes.

#include <memory>
#include <ostream>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "presentation/TLang.h"
#include "presentation/TLangEngine.h"
#include "relay/TModuleRelay.h"
#include "tests/support/EventLoop.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TManualClock.h"
#include "ui/TfrmMainFMX.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& _Text, std::ostream* _Out) {
    *_Out << '"' << _Text.toStdString() << '"';
}

class PanelRig : public ::testing::Test {
protected:
    void SetUp() override {
        // The active list is process-wide: every test starts from the same one.
        TLangEngine::Global().Activate(MainWindowLang(), QStringLiteral("fr"));
        Window = std::make_unique<TfrmMainFMX>();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }

    void TearDown() override {
        Window.reset();
        // Panels that were let go wait for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A board with _Channels relays, as a module of that type, its channels loaded.
    TModuleRelay* Board(int _Channels, const QString& _Id = QStringLiteral("BRD01")) {
        TSimulatedRelayBoard* board = Boards.Add(_Id, _Channels);
        const TTypeRelay type = _Channels <= 1   ? tr1Relays
                                : _Channels == 2 ? tr2Relays
                                : _Channels <= 4 ? tr4Relays
                                : _Channels <= 6 ? tr6Relays
                                                 : tr8Relays;
        Modules.push_back(std::make_unique<TModuleRelay>(Db.DM(), board, type, _Id, Clock));
        Sims.push_back(board);
        return Modules.back().get();
    }
    TSimulatedRelayBoard* Sim(int _Index = 0) const { return Sims.at(_Index); }

    TRelayDb Db;
    TSimBoards Boards;
    TManualClock Clock; // pulses end only when a test says so
    std::vector<std::unique_ptr<TModuleRelay>> Modules;
    std::vector<TSimulatedRelayBoard*> Sims;
    std::unique_ptr<TfrmMainFMX> Window;
};
