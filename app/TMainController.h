#pragma once
// The program's spine, without widgets: start-up (FormCreate), the first connection attempt
// (FormShow), shutdown (FormClose, FormDestroy) and the answer to every change of the relay
// list (RelayListChange, UpdateRelayLink). It owns the data module, the timing link, the race
// information with its line buffer, and the relay list, and talks to its front through
// TMainView.
//
// Errors stop at this class's handlers: an exception raised inside one is shown through the
// view (a modal message in the window, an error line headless) and the program goes on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/TRaceControl.h"
#include "common/RaceTypes.h"
#include "common/TClock.h"
#include "feed/FeedProtocols.h"
#include "feed/TFeedProtocol.h"
#include "feed/TRaceInformation.h"
#include "feed/TTimingLink.h"
#include "relay/TBoardStatus.h"
#include "storage/TDM1.h"

class TDataFolderLock;
class TMainView;
class TModuleRelay;
class TRelayList;
class THidDeviceController;

struct TMainControllerOptions {
    // Overrides of the stored settings for this run; the stored values are written back as
    // they were read.
    std::optional<QString> DataDir;
    std::optional<QString> Host;
    std::optional<quint16> Port;
    // Immediate switching for this run (--immediate); the stored setting stays as it was.
    std::optional<bool> Immediate;
    // The timing protocol for this run; not stored either.
    std::optional<TTimingProtocol> Protocol;
    // False: no connection to the timing software is made (a follower takes its flag from the
    // network): no attempt at FormShow, no reconnect timer.
    bool TimingLink = true;
    // False: nothing is written to the settings store or the start-at-logon entry (the demo).
    bool WriteSettings = true;
    // False: the start-at-logon entry is never created or removed (the headless front: a
    // service must not make the desktop open a window at login); the setting is still stored.
    bool StartAtLoginEntry = true;
    // How the data module names its file (tests); empty: after the running executable.
    TDM1Options DMOptions;
    // The relay list's HID controller; empty: the platform's devices.
    std::function<std::unique_ptr<THidDeviceController>()> HidController;
    // What every timer counts on (the link's, the race information's, the relays' pulses);
    // null: the system clock. Must outlive the controller.
    TClock* Clock = nullptr;
};

// A stored Boolean: a number is true unless it is zero, "True" and "False" count in any
// letter case, anything else (empty included) gives _Default.
bool ReadBoolSetting(const QString& _Text, bool _Default);
// A stored port: a whole number (clamped to 0 .. 65535, the port box's range), else _Default.
double ReadPortSetting(const QString& _Text, double _Default);
// The data folder from the stored "Path": empty or exactly a separator gives _Default; a
// final separator is appended when missing.
QString SettleDataFolder(const QString& _Stored, const QString& _Default);
// The version text shown and handed to the database check: " BETA" after a "0." version.
QString VersionTextOf(const QString& _FileVersion);

class TMainController : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultKorvanPort = 14000;
    static inline const QString DefaultKorvanIP = QStringLiteral("127.0.0.1");
    static inline const QString DatabaseErrorText = QStringLiteral("Error Create Database");
    // The PARAM row of immediate switching, "-1" on, "0" off (missing: off).
    static inline const QString ImmediateSwitchingParam = QStringLiteral("ImmediateSwitching");
    // The PARAM row of the timing protocol: a name of TimingProtocolName; blocks when missing.
    static inline const QString ProtocolParam = QStringLiteral("ProtocoleChrono");
    // An unreadable flag is logged again at most this often per distinct text.
    static constexpr std::int64_t FlagErrorRepeatMs = 60 * 1000;
    // The PARAM rows of what happens when timing is lost: "keep" or a state name ("ecRouge"),
    // and the delay in whole seconds.
    static inline const QString FailsafeFlagParam = QStringLiteral("FailsafeFlag");
    static inline const QString FailsafeDelayParam = QStringLiteral("FailsafeDelayS");
    // The PARAM row of the web page's address: [ADDR:]PORT as --web takes it, empty: off.
    static inline const QString WebAddressParam = QStringLiteral("WebAddress");

    // _View must outlive the controller.
    explicit TMainController(TMainView& _View, TMainControllerOptions _Options = {},
                             QObject* _Parent = nullptr);
    ~TMainController() override;

    // Start-up, in the fixed order of its steps. When the data folder is another program's, or
    // the database cannot be opened, created or upgraded, the error is shown, start-up stops
    // there and Terminated() is true: the front ends the program.
    void FormCreate();
    // The window is shown: a first, silent attempt, and the menu's state.
    void FormShow();
    // Saves every board, writes the settings, updates the start-at-logon entry and closes the
    // connection. Runs once; each step's error is shown and the later steps still run.
    void FormClose();
    // Frees the relay list, then the data module it loads boards from.
    void FormDestroy();

    // Handlers of the relay list's OnListChange and of the operator's controls.
    void RelayListChange(TRelayList* _Sender);
    void btcConnexionClick();
    void ckLancerAuDemarrageClick(bool _Checked);
    // Immediate switching on or off, at once: the feed is read as it arrives and a completed
    // block is checked as soon as the read has caught up, besides the two ticks. Stored in
    // PARAM at closing, unless the command line set it for this run.
    void ckImmediateSwitchingClick(bool _Checked);
    void SwitchStyleSwitch();
    // The combo box's item becomes FLang (no item: "en", and the combo box shows it), applied
    // through the view and stored as "Lang" unless the run writes no settings.
    void cbLanguageChange();
    // The protocol combo box's item becomes the timing protocol (SetTimingProtocol).
    void cbProtocolChange();
    // Reads the timing feed with _Protocol from now on: its reader takes over the state in
    // force (nothing switches until the feed says otherwise), the race display is emptied, the
    // port field offers the protocol's usual port when it held the other one's, an open
    // connection is made again (the greeting differs), and the choice is stored as the PARAM
    // row unless the run writes no settings.
    void SetTimingProtocol(TTimingProtocol _Protocol);

    // ---- Boards ----------------------------------------------------------------------------
    // Every connected board, listed or not, in arrival order.
    std::vector<TBoardStatus> Boards() const;
    // The operator's choice of the board the channels page shows (a listed one; else nothing).
    void SelectBoard(const QString& _Id);
    // The operator's label for a listed board, saved at once.
    void SetBoardLabel(const QString& _Id, const QString& _Libelle);
    // A new identifier for the board named by its path or identifier. When a configuration
    // is stored under _NewId, the view is asked whether the board takes it over, unless
    // _TakeOver says so already. A refusal or failure is shown as an error. True when done.
    bool RenameBoard(const QString& _IdOrPath, const QString& _NewId, bool _TakeOver = false);

    // ---- Race control ----------------------------------------------------------------------
    // Where the flag in force comes from; the operator's manual flag goes in there.
    TRaceControl& RaceControl() { return FRaceControl; }
    // The operator's choice of what happens when timing is lost (_Flag none: the lights stay
    // as they are), saved to the database and applied. A delay that is no whole number of
    // seconds from 1 to 3600 is shown as an error and nothing changes. True when done.
    bool SetFailsafe(std::optional<TEtatCourse> _Flag, const QString& _DelayS);

    // ---- Web page --------------------------------------------------------------------------
    // The web page's address as stored (read at start; may be one this program cannot use,
    // which start-up said), empty when it is off.
    const QString& StoredWebAddress() const { return FStoredWebAddress; }
    // Whether the stored address can be served (empty counts as not).
    bool StoredWebAddressUsable() const;
    // The operator's new address ([ADDR:]PORT, empty: off), saved to the database. One that
    // --web would refuse is shown as an error and nothing changes. True when done.
    bool SetWebAddress(const QString& _Text);

    // Shows an error's text through the view; what every handler does with what it caught.
    void ReportError(const QString& _Text, const QString& _Detail = {});
    // Runs _Step; an exception is reported and swallowed.
    void Guard(const std::function<void()>& _Step);

    bool Terminated() const { return FTerminated; }
    bool Closed() const { return FClosed; }

    const QString& RepAppData() const { return FRepAppData; }
    const QString& StyleFolder() const { return FStyleFolder; }
    const QString& CurrentVersion() const { return FCurrentVersion; }
    const QString& Lang() const { return FLang; }
    bool ImmediateSwitching() const { return FLink.ReadOnArrival(); }
    // The flag in force (timing's, the operator's or the failsafe's).
    TEtatCourse CurrentRaceFlag() const { return FRaceControl.Flag(); }
    // The board whose channels the front shows; null when none is listed.
    TModuleRelay* CurrentModule() const { return FCurrentModule; }
    const QString& CurrentModuleId() const { return FCurrentModuleId; }

    TTimingLink& TimingLink() { return FLink; }
    TTimingProtocol TimingProtocol() const { return FProtocol; }
    // Null before FormCreate's steps made them or after FormDestroy; RaceInformation() also
    // while another protocol is read.
    TFeedProtocol* FeedProtocol() { return FRaceInformation.get(); }
    TRaceInformation* RaceInformation() {
        return qobject_cast<TRaceInformation*>(FRaceInformation.get());
    }
    TRelayList* RelayListObject() { return FRelayList.get(); }
    TDM1* DataModule() { return FDM.get(); }

Q_SIGNALS:
    // One event for the event log: its kind ("link", "race", "state", "flag", "board",
    // "report", "relays", "mismatch", and "error" for a race flag that cannot be read) and its
    // fields, as the log writes them.
    void Event(const QString& _Kind, const QStringList& _Fields);
    // The timing software is alive: the protocol read took a complete race record (a block, a
    // heartbeat). Whichever protocol is read, from FormCreate on.
    void TimingAlive();

private:
    void UpdateRelayLink();
    void ShowBoards();
    void ConnectBoardEvents(TRelayList* _List);
    void ShowVersion();
    bool LockDataFolder();
    void CreateDataModule();
    void CreateRelayList();
    void ConnectRaceInformation();
    void OnFlagChanged(TEtatCourse _Old, TEtatCourse _New, TFlagSource _Source);
    void OnTimingLostChanged(bool _Lost, std::int64_t _SilenceMs);
    void ReadFailsafe();
    void ReadWebAddress();
    // imgDrapeau: timing's image (none while not connected) under timing, else the flag in
    // force.
    void ShowFlagImage();
    void ReadImmediateSwitching();
    void SaveImmediateSwitching();
    void OnFlagNotRecognised(const QString& _Text, bool _ShortLine);
    void OnRecordSkipped(const QString& _Kind, const QString& _Text);
    // True when an error logged under _Key is due again (never, or over a minute ago); notes it.
    bool ErrorDue(const QString& _Key);
    // What the link is doing, to the view; while retrying, the seconds left are counted down.
    void UpdateLinkStatus();
    void SetIndicator(bool _Connected);
    void ClearRaceDisplay();
    void WriteSetting(const QString& _Name, const QString& _Value);

    TMainView& FView;
    TMainControllerOptions FOptions;
    TClock& FClock;
    std::unique_ptr<TClockTimer> FLinkStatusTimer; // the next change of "trying again in N s"
    TTimingLink FLink;                             // IdTCPClient1, TimerRead, TimerReconnect
    TRaceControl FRaceControl;
    int FTimingImage = -1;                      // the flag image timing's blocks show
    std::optional<TLinkActivity> FLinkActivity; // as last shown
    int FRetrySeconds = 0;

    QString FRepAppData;
    QString FStoredRepAppData; // as settled from the store, before an override
    QString FStyleFolder;
    QString FCurrentVersion;
    QString FLang = QStringLiteral("en");
    QString FStoredKorvanIP; // the field's text as settled from the store
    double FStoredKorvanPort = DefaultKorvanPort;
    bool FStoredImmediate = false; // the PARAM row as read at start
    QString FStoredWebAddress;     // the PARAM row, as read or last saved

    std::unique_ptr<TDataFolderLock> FDataFolderLock; // held from FormCreate to FormDestroy
    std::unique_ptr<TDM1> FDM;                        // DM1
    // The protocol read: TRaceInformation (FListBCE, TimerCheckInfos) or RMonitor's.
    std::unique_ptr<TFeedProtocol> FRaceInformation;
    TTimingProtocol FProtocol = TTimingProtocol::tpBlocks;
    std::unique_ptr<TRelayList> FRelayList; // RelayList

    TModuleRelay* FCurrentModule = nullptr; // not owned: the relay list's
    QString FCurrentModuleId;
    QStringList FArrivedIds; // listed since the last list change, not yet switched
    // When each unreadable flag text and each kind of skipped record was last logged
    // (FClock.NowMs()).
    QHash<QString, std::int64_t> FFlagErrorTimes;

    bool FCreated = false;
    bool FTerminated = false;
    bool FClosed = false;
};
