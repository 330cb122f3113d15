#include "app/TMainController.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <QDir>

#include "app/BoardTexts.h"
#include "app/TCommandLine.h"
#include "app/TMainView.h"
#include "presentation/TLang.h"
#include "relay/RelayProtocol.h"
#include "relay/TModuleRelay.h"
#include "relay/TRelayList.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/TDataFolderLock.h"
#include "storage/Utils.h"

namespace {

const QString TrueText = QStringLiteral("-1");
const QString FalseText = QStringLiteral("0");

QString BoolText(bool _Value) {
    return _Value ? TrueText : FalseText;
}

// A value that cannot be read counts as missing: its default applies, nothing is reported.
QString ReadSetting(const QString& _Name) {
    try {
        return ReadRegistry(_Name);
    } catch (const std::exception&) {
        return {};
    }
}

QString HostPort(const QString& _Host, quint16 _Port) {
    return _Host + u':' + QString::number(_Port);
}

QString ExceptionText(const std::exception& _Error) {
    return QString::fromUtf8(_Error.what());
}

} // namespace

bool ReadBoolSetting(const QString& _Text, bool _Default) {
    bool isNumber = false;
    const double n = _Text.toDouble(&isNumber);
    if (isNumber && std::isfinite(n)) {
        return n != 0.0;
    }
    if (_Text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (_Text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    return _Default;
}

double ReadPortSetting(const QString& _Text, double _Default) {
    bool ok = false;
    const qlonglong n = _Text.toLongLong(&ok, 10);
    if (!ok) {
        return _Default;
    }
    return static_cast<double>(std::clamp<qlonglong>(n, 0, 65535));
}

QString SettleDataFolder(const QString& _Stored, const QString& _Default) {
    // A lone separator is the root of the drive (or of the whole system): never the data
    // folder. Both spellings count, so a value carried over from the other system does too.
    QString folder = _Stored;
    if (folder.isEmpty() || folder == QLatin1String("\\") || folder == QLatin1String("/")) {
        folder = _Default;
    }
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    return folder;
}

QString VersionTextOf(const QString& _FileVersion) {
    return _FileVersion.startsWith(QLatin1String("0.")) ? _FileVersion + QStringLiteral(" BETA")
                                                        : _FileVersion;
}

TMainController::TMainController(TMainView& _View, TMainControllerOptions _Options,
                                 QObject* _Parent)
    : QObject(_Parent), FView(_View), FOptions(std::move(_Options)),
      FClock(FOptions.Clock != nullptr ? *FOptions.Clock : TClock::System()),
      FLinkStatusTimer(FClock.CreateTimer()), FLink(_View, FClock), FRaceControl(FClock) {
    FLinkStatusTimer->SetSingleShot(true);
    connect(FLinkStatusTimer.get(), &TClockTimer::Timeout, this,
            &TMainController::UpdateLinkStatus);
    connect(&FLink, &TTimingLink::ActivityChanged, this, &TMainController::UpdateLinkStatus);
    connect(&FLink, &TTimingLink::ButtonCaptionChanged, this,
            [this](const QString& _Caption) { FView.SetConnectionCaption(_Caption); });
    connect(&FLink, &TTimingLink::IndicatorChanged, this, &TMainController::SetIndicator);
    connect(&FLink, &TTimingLink::ShowFailureMessage, this,
            [this](const QString& _Text) { FView.ShowWarning(_Text); });
    connect(&FLink, &TTimingLink::ClearRaceDisplay, this, &TMainController::ClearRaceDisplay);
    connect(&FLink, &TTimingLink::LinkConnected, this, [this](const QString& _Host, quint16 _Port) {
        Q_EMIT Event(QStringLiteral("link"), {QStringLiteral("connected"), HostPort(_Host, _Port)});
    });
    connect(&FLink, &TTimingLink::LinkDisconnected, this,
            [this](const QString& _Host, quint16 _Port) {
                Q_EMIT Event(QStringLiteral("link"),
                             {QStringLiteral("disconnected"), HostPort(_Host, _Port)});
            });
    connect(&FLink, &TTimingLink::LinkFailed, this, [this](const QString& _Host, quint16 _Port) {
        Q_EMIT Event(QStringLiteral("link"), {QStringLiteral("failed"), HostPort(_Host, _Port)});
    });
    connect(&FLink, &TTimingLink::LineReceived, this, [this](const QString& _Line) {
        if (FRaceInformation) {
            FRaceInformation->AppendLine(_Line);
        }
    });
    connect(&FRaceControl, &TRaceControl::FlagChanged, this, &TMainController::OnFlagChanged);
    connect(&FRaceControl, &TRaceControl::TimingLostChanged, this,
            &TMainController::OnTimingLostChanged);
    // Immediate switching: the blocks are checked as soon as a read has taken everything that
    // had arrived, so the last complete block of it wins, as at a check tick.
    connect(&FLink, &TTimingLink::ReadCaughtUp, this, [this] {
        if (FLink.ReadOnArrival() && FRaceInformation) {
            FRaceInformation->CheckNow();
        }
    });
}

TMainController::~TMainController() {
    FormDestroy();
}

void TMainController::FormCreate() {
    if (FCreated) {
        return;
    }
    FCreated = true;

    // 1-2. The data folder and its style folder.
    FStoredRepAppData = SettleDataFolder(ReadSetting(QStringLiteral("Path")), DefaultDataFolder());
    FRepAppData =
        FOptions.DataDir
            ? SettleDataFolder(QDir::cleanPath(QDir().absoluteFilePath(*FOptions.DataDir)),
                               DefaultDataFolder())
            : FStoredRepAppData;
    FStyleFolder = FRepAppData + QStringLiteral("Styles") + QDir::separator();

    // 3. The two check labels (no handler runs).
    FView.SetReconnexionAuto(ReadBoolSetting(ReadSetting(QStringLiteral("ReconnexionAuto")), true));
    FView.SetLancerAuDemarrage(
        ReadBoolSetting(ReadSetting(QStringLiteral("LancerAuDemarrage")), true));

    // 4. The channels page.
    FView.ShowChannelsPage();

    // 5-6. Address and port of the timing software.
    // A stored host that is no address or host name (hand-edited, or a megabyte pasted before
    // the field refused it) would only fill the log with failed attempts.
    const QString ip = ReadSetting(QStringLiteral("KorvanIP"));
    FStoredKorvanIP = IsValidKorvanHost(ip) ? ip : DefaultKorvanIP;
    FView.SetKorvanIP(FOptions.Host.value_or(FStoredKorvanIP));
    FStoredKorvanPort =
        ReadPortSetting(ReadSetting(QStringLiteral("KorvanPort")), DefaultKorvanPort);
    FView.SetKorvanPort(FOptions.Port ? static_cast<double>(*FOptions.Port) : FStoredKorvanPort);

    // 7. The version text.
    ShowVersion();

    // 8. The data folder's lock, then the database. A failure ends the start here: the front
    // ends the program, and nothing was written or created.
    if (!LockDataFolder()) {
        return;
    }
    CreateDataModule();
    if (FTerminated) {
        FDataFolderLock->Abandon();
        return;
    }
    // The style folder's turn (step 2) once the start holds: a failed one leaves no folder.
    FView.SetStyleFolder(FStyleFolder);

    // Immediate switching, a PARAM row.
    ReadImmediateSwitching();

    // 9. The line buffer and the race state (what happens when timing is lost below), in the timing
    // protocol stored (a row of the database: the choice goes with the data folder) or given for
    // the run.
    FProtocol = FOptions.Protocol.value_or(TTimingProtocol::tpBlocks);
    if (!FOptions.Protocol) {
        Guard([this] {
            FProtocol =
                TimingProtocolFromName(FDM->GetParam(ProtocolParam, TimingProtocolName(FProtocol)))
                    .value_or(TTimingProtocol::tpBlocks);
        });
    }
    FView.SetProtocolIndex(static_cast<int>(FProtocol));
    // The port such software usually listens on, while the stored one is still the default.
    if (!FOptions.Port && FStoredKorvanPort == DefaultKorvanPort) {
        FView.SetKorvanPort(DefaultTimingPort(FProtocol));
    }
    FRaceInformation = CreateFeedProtocol(FProtocol, FClock);
    FLink.SetGreeting(FRaceInformation->Greeting());
    ConnectRaceInformation();
    FTimingImage = -1;
    ShowFlagImage();
    ReadFailsafe();
    ReadWebAddress();

    // 10. Not connected (and, following another node, never).
    SetIndicator(false);
    FView.SetTimingLinkAvailable(FOptions.TimingLink);
    FView.SetFolderText(QString());
    FView.SetSessionText(QString());

    // 11. The relay list.
    CreateRelayList();

    // 12-13. The timers; the failsafe's delay counts from here.
    FRaceInformation->Start();
    if (FOptions.TimingLink) {
        FLink.UpdateReconnectTimer();
    }
    FRaceControl.Start();

    // 14. The theme.
    FView.SetSwitchStyle(ReadBoolSetting(ReadSetting(QStringLiteral("Style")), false));
    SwitchStyleSwitch();

    // 15. The language: "fr" or "en" as stored, "en" for anything else, so the combo box
    // always has an item and FLang always has a list in the tables.
    FLang = LangFromSetting(ReadSetting(QStringLiteral("Lang")));
    FView.SetLanguageIndex(LangToIndex(FLang));
    cbLanguageChange();
}

void TMainController::ShowVersion() {
    FCurrentVersion = VersionTextOf(GetAppVersion());
    FView.SetVersionText(FCurrentVersion);
}

bool TMainController::LockDataFolder() {
    FDataFolderLock = std::make_unique<TDataFolderLock>(FRepAppData);
    switch (FDataFolderLock->Lock()) {
    case TDataFolderLock::TOutcome::dlLocked:
        return true;
    case TDataFolderLock::TOutcome::dlHeld: {
        const qint64 pid = FDataFolderLock->HolderPid();
        FView.ShowError(
            QStringLiteral("Marnox is already running on the data folder %1%2. One data folder "
                           "serves one program at a time: this one does not start.")
                .arg(QDir::toNativeSeparators(FRepAppData),
                     pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString()));
        break;
    }
    case TDataFolderLock::TOutcome::dlFailed:
        // The database would live in that folder: it cannot be created either.
        FView.ShowError(DatabaseErrorText, FDataFolderLock->ErrorText());
        break;
    }
    FDataFolderLock.reset();
    FTerminated = true;
    return false;
}

void TMainController::CreateDataModule() {
    try {
        FDM = std::make_unique<TDM1>(FRepAppData, FOptions.DMOptions);
        DM1 = FDM.get();
        FDM->CheckVersion(FCurrentVersion);
        FDM->OpenDataset();
        if (!FDM->RebuildBackup().isEmpty()) {
            FView.ShowWarning(
                QStringLiteral("The configuration database %1 was rebuilt because %2: its "
                               "boards, channels and actions start empty. The previous file is "
                               "kept as %3.")
                    .arg(QDir::toNativeSeparators(FDM->DatabaseFileName()), FDM->RebuildReason(),
                         QDir::toNativeSeparators(FDM->RebuildBackup())));
        }
    } catch (const std::exception& e) {
        FDM.reset();
        DM1 = nullptr;
        FTerminated = true;
        FView.ShowError(DatabaseErrorText, ExceptionText(e));
    } catch (...) {
        FDM.reset();
        DM1 = nullptr;
        FTerminated = true;
        FView.ShowError(DatabaseErrorText);
    }
}

void TMainController::ReadImmediateSwitching() {
    // Like the other settings, a value that cannot be read counts as missing: off.
    try {
        FStoredImmediate =
            ReadBoolSetting(FDM->GetParam(ImmediateSwitchingParam, FalseText), false);
    } catch (const std::exception&) {
        FStoredImmediate = false;
    }
    const bool on = FOptions.Immediate.value_or(FStoredImmediate);
    FView.SetImmediateSwitching(on);
    FLink.SetReadOnArrival(on);
}

void TMainController::SaveImmediateSwitching() {
    const bool on = FView.ImmediateSwitching();
    // Written only when changed: closing costs no commit for it otherwise.
    if (FOptions.Immediate || FDM == nullptr || on == FStoredImmediate) {
        return;
    }
    FDM->SaveParam(ImmediateSwitchingParam, BoolText(on));
    FStoredImmediate = on;
}

void TMainController::ConnectRaceInformation() {
    TFeedProtocol* race = FRaceInformation.get();
    connect(race, &TFeedProtocol::FolderText, this,
            [this](const QString& _Text) { FView.SetFolderText(_Text); });
    connect(race, &TFeedProtocol::SessionText, this,
            [this](const QString& _Text) { FView.SetSessionText(_Text); });
    connect(race, &TFeedProtocol::FlagImageIndex, this, [this](int _Index) {
        FTimingImage = _Index;
        ShowFlagImage();
    });
    connect(race, &TFeedProtocol::RaceInformationParsed, this,
            [this](const QString& _Folder, const QString& _Session, const QString& _Flag,
                   TEtatCourse _Etat) {
                Q_EMIT Event(QStringLiteral("race"), {_Folder, _Session, _Flag,
                                                      QString::fromLatin1(EtatCourseName(_Etat))});
            });
    connect(race, &TFeedProtocol::FlagNotRecognised, this, &TMainController::OnFlagNotRecognised);
    connect(race, &TFeedProtocol::RecordSkipped, this, &TMainController::OnRecordSkipped);
    // Any complete race record proves timing is there (the failsafe's watch); a readable flag
    // goes through the race control, which switches when the flag in force changes (under
    // timing: when the feed's state changed).
    connect(race, &TFeedProtocol::TimingAlive, &FRaceControl, &TRaceControl::TimingAlive);
    connect(race, &TFeedProtocol::TimingAlive, this, &TMainController::TimingAlive);
    connect(race, &TFeedProtocol::FlagRead, &FRaceControl, &TRaceControl::TimingFlagRead);
}

void TMainController::OnFlagNotRecognised(const QString& _Text, bool _ShortLine) {
    // Every short line counts as one text: they differ by their contents, not their fault.
    if (!ErrorDue(_ShortLine ? QStringLiteral("short") : QStringLiteral("flag ") + _Text)) {
        return;
    }
    const QString state = QString::fromLatin1(EtatCourseName(FRaceControl.TimingFlag()));
    Q_EMIT Event(
        QStringLiteral("error"),
        {_ShortLine
             ? QStringLiteral("Race information line without a flag field "
                              "(\"%1\"): the state stays %2")
                   .arg(_Text, state)
             : QStringLiteral("Unknown race flag \"%1\": the state stays %2").arg(_Text, state)});
}

void TMainController::OnRecordSkipped(const QString& _Kind, const QString& _Text) {
    // One line a kind: a feed gone bad would otherwise write one a record.
    if (ErrorDue(QStringLiteral("record ") + _Kind)) {
        Q_EMIT Event(QStringLiteral("error"), {_Text});
    }
}

bool TMainController::ErrorDue(const QString& _Key) {
    const std::int64_t now = FClock.NowMs();
    const auto last = FFlagErrorTimes.constFind(_Key);
    if (last != FFlagErrorTimes.cend() && now - *last < FlagErrorRepeatMs) {
        return false;
    }
    // Texts last logged over a minute ago are due again anyway: forgetting them keeps a feed of
    // ever new texts from growing the table.
    if (FFlagErrorTimes.size() >= 64) {
        FFlagErrorTimes.removeIf([now](const QHash<QString, std::int64_t>::iterator _It) {
            return now - _It.value() >= FlagErrorRepeatMs;
        });
    }
    FFlagErrorTimes.insert(_Key, now);
    return true;
}

void TMainController::UpdateLinkStatus() {
    const TLinkActivity activity = FLink.Activity();
    FRaceControl.SetLinkConnected(activity == TLinkActivity::laConnected);
    int seconds = 0;
    FLinkStatusTimer->Stop();
    if (activity == TLinkActivity::laRetrying) {
        // Whole seconds left, rounded up, so the count never says 0; the timer is there for
        // the next step down, the attempt itself changes the activity.
        const std::int64_t remaining =
            std::max<std::int64_t>(FLink.ReconnectTimer().RemainingMs(), 0);
        seconds = std::max(1, static_cast<int>((remaining + 999) / 1000));
        if (seconds > 1) {
            FLinkStatusTimer->Start(static_cast<int>(remaining - (seconds - 1) * 1000));
        }
    }
    if (FLinkActivity == activity && FRetrySeconds == seconds) {
        return;
    }
    FLinkActivity = activity;
    FRetrySeconds = seconds;
    FView.SetLinkStatus(activity, seconds);
}

void TMainController::OnFlagChanged(TEtatCourse _Old, TEtatCourse _New, TFlagSource _Source) {
    // The state line keeps telling what the lights follow, whatever the source; the flag line
    // adds where it came from.
    if (_New != _Old) {
        Q_EMIT Event(QStringLiteral("state"), {QString::fromLatin1(EtatCourseName(_Old)),
                                               QString::fromLatin1(EtatCourseName(_New))});
    }
    Q_EMIT Event(QStringLiteral("flag"), {QString::fromLatin1(FlagSourceName(_Source)),
                                          QString::fromLatin1(EtatCourseName(_New))});
    ShowFlagImage();
    if (_New == _Old) {
        return; // the lights already show it
    }
    Guard([this, _New] {
        if (FRelayList) {
            FRelayList->CheckAction(_New);
        }
    });
}

void TMainController::OnTimingLostChanged(bool _Lost, std::int64_t _SilenceMs) {
    const qint64 seconds = _SilenceMs / 1000;
    if (_Lost) {
        Q_EMIT Event(
            QStringLiteral("link"),
            {QStringLiteral("lost"), QStringLiteral("no race information for %1 s").arg(seconds),
             FLink.IsConnected() ? QStringLiteral("connected") : QStringLiteral("not connected")});
    } else {
        Q_EMIT Event(QStringLiteral("link"),
                     {QStringLiteral("back"),
                      QStringLiteral("race information again after %1 s").arg(seconds)});
    }
}

void TMainController::ShowFlagImage() {
    FView.SetFlagImageIndex(FRaceControl.Source() == fsTiming ? FTimingImage
                                                              : Ord(FRaceControl.Flag()));
}

void TMainController::ReadFailsafe() {
    // Missing rows are the defaults: the lights stay as they are. A value this program did not
    // write is said once and the default taken, the row left as it is.
    Guard([this] {
        TFailsafeSetting setting;
        const QString flag = FDM->GetParam(FailsafeFlagParam, QString()).trimmed();
        if (!flag.isEmpty() && flag.compare(QLatin1String("keep"), Qt::CaseInsensitive) != 0) {
            setting.Flag = TRaceControl::FlagFromName(flag);
            if (!setting.Flag) {
                ReportError(QStringLiteral("The stored failsafe flag \"%1\" is no flag: when "
                                           "timing is lost the lights stay as they are")
                                .arg(flag));
            }
        }
        const QString delay = FDM->GetParam(FailsafeDelayParam, QString());
        if (!delay.isEmpty()) {
            if (const std::optional<int> seconds = TRaceControl::DelayFromText(delay)) {
                setting.DelayS = *seconds;
            } else {
                ReportError(QStringLiteral("The stored failsafe delay \"%1\" is no whole number "
                                           "of seconds from %2 to %3: %4 s is used")
                                .arg(delay)
                                .arg(TFailsafeSetting::MinDelayS)
                                .arg(TFailsafeSetting::MaxDelayS)
                                .arg(TFailsafeSetting::DefaultDelayS));
            }
        }
        FRaceControl.SetFailsafe(setting);
    });
}

bool TMainController::SetFailsafe(std::optional<TEtatCourse> _Flag, const QString& _DelayS) {
    const std::optional<int> delay = TRaceControl::DelayFromText(_DelayS);
    if (!delay) {
        ReportError(QStringLiteral("The failsafe delay must be a whole number of seconds from %1 "
                                   "to %2, not \"%3\": nothing changed")
                        .arg(TFailsafeSetting::MinDelayS)
                        .arg(TFailsafeSetting::MaxDelayS)
                        .arg(_DelayS.trimmed()));
        return false;
    }
    bool done = false;
    Guard([&] {
        if (FDM) {
            // Both rows or neither.
            FDM->Transaction([&] {
                FDM->SaveParam(FailsafeFlagParam, _Flag
                                                      ? QString::fromLatin1(EtatCourseName(*_Flag))
                                                      : QStringLiteral("keep"));
                FDM->SaveParam(FailsafeDelayParam, QString::number(*delay));
            });
        }
        FRaceControl.SetFailsafe({_Flag, *delay});
        done = true;
    });
    return done;
}

void TMainController::ReadWebAddress() {
    // A value --web would refuse is said once and the page stays off; the row is left as it is,
    // for the operator to mend on the settings page.
    Guard([this] {
        FStoredWebAddress = FDM->GetParam(WebAddressParam, QString()).trimmed();
        if (!FStoredWebAddress.isEmpty() && !StoredWebAddressUsable()) {
            ReportError(QStringLiteral("The stored web page address \"%1\" is not PORT or "
                                       "ADDR:PORT: the web page stays off")
                            .arg(FStoredWebAddress.left(60)));
        }
    });
}

bool TMainController::StoredWebAddressUsable() const {
    QString address;
    quint16 port = 0;
    return ParseWebListen(FStoredWebAddress, &address, &port);
}

bool TMainController::SetWebAddress(const QString& _Text) {
    const QString text = _Text.trimmed();
    QString address;
    quint16 port = 0;
    if (!text.isEmpty() && !ParseWebListen(text, &address, &port)) {
        ReportError(QStringLiteral("The web page address must be PORT or ADDR:PORT (an IP "
                                   "address, IPv6 in brackets), not \"%1\": nothing changed")
                        .arg(text.left(60)));
        return false;
    }
    bool done = false;
    Guard([&] {
        if (FDM && text != FStoredWebAddress) {
            FDM->SaveParam(WebAddressParam, text);
        }
        FStoredWebAddress = text;
        done = true;
    });
    return done;
}

void TMainController::CreateRelayList() {
    std::unique_ptr<THidDeviceController> hid;
    if (FOptions.HidController) {
        hid = FOptions.HidController();
    }
    FRelayList = hid ? std::make_unique<TRelayList>(*FDM, std::move(hid), FClock)
                     : std::make_unique<TRelayList>(*FDM, FClock);
    RelayList = FRelayList.get();
    TRelayList* list = FRelayList.get();
    connect(list, &TRelayList::OnListChange, this, &TMainController::RelayListChange);
    connect(list, &TRelayList::OnError, this, [this](const QString& _Text) { ReportError(_Text); });
    const auto board = [this](const char* _What) {
        return [this, what = QString::fromLatin1(_What)](const QString& _Id) {
            Q_EMIT Event(QStringLiteral("board"), {what, _Id});
        };
    };
    connect(list, &TRelayList::BoardArrived, this, [this, list](const QString& _Id) {
        // What a list change switches: only the boards that just arrived.
        FArrivedIds.append(_Id);
        const TModuleRelay* module = list->GetList(list->IndexOfId(_Id));
        Q_EMIT Event(QStringLiteral("board"),
                     {QStringLiteral("arrived"), _Id,
                      QString::number(module != nullptr ? module->NbCanal() : 0)});
    });
    connect(list, &TRelayList::BoardRemoved, this, board("removed"));
    connect(list, &TRelayList::BoardIgnored, this, board("ignored"));
    connect(list, &TRelayList::ReportSent, this,
            [this](const QString& _Id, const QByteArray& _Report, bool) {
                Q_EMIT Event(QStringLiteral("report"),
                             {_Id, QString::fromLatin1(_Report.toHex(' ').toUpper())});
            });
    ConnectBoardEvents(list);
}

void TMainController::ConnectBoardEvents(TRelayList* _List) {
    connect(_List, &TRelayList::BoardSizeUnknown, this,
            [this](const QString& _Id, int _Count, const QString& _Product) {
                Q_EMIT Event(QStringLiteral("board"), {QStringLiteral("unknown-size"), _Id,
                                                       QString::number(_Count), _Product});
            });
    connect(_List, &TRelayList::BoardRenamed, this,
            [this](const QString& _Old, const QString& _New, bool _WasListed, bool _Reloaded) {
                Q_EMIT Event(QStringLiteral("board"), {QStringLiteral("renamed"), _Old, _New});
                if (_WasListed && FCurrentModuleId == _Old) {
                    FCurrentModuleId = _New; // the page keeps showing the same board
                }
                if (_Reloaded) {
                    FArrivedIds.append(_New); // a new configuration: its state's actions
                }
            });
    connect(_List, &TRelayList::RelaysRead, this,
            [this](const QString& _Id, std::uint8_t _State, int _Count) {
                Q_EMIT Event(QStringLiteral("relays"), {_Id, RelayBits(_State, _Count)});
            });
    connect(_List, &TRelayList::RelaysMismatch, this,
            [this](const QString& _Id, std::uint8_t _Expected, std::uint8_t _Read, int _Count) {
                Q_EMIT Event(QStringLiteral("mismatch"),
                             {_Id, RelayBits(_Expected, _Count), RelayBits(_Read, _Count)});
            });
    connect(_List, &TRelayList::ReadFailed, this, [this](const QString& _Id) {
        Guard([this, &_Id] {
            FView.ShowBoardError(
                QStringLiteral("Relay board %1: its relays cannot be read back").arg(_Id));
        });
    });
    connect(_List, &TRelayList::BoardsChanged, this, &TMainController::ShowBoards);
}

void TMainController::ShowBoards() {
    Guard([this] {
        if (FRelayList) {
            FView.ShowBoards(FRelayList->Boards(),
                             FCurrentModule != nullptr ? FCurrentModuleId : QString());
        }
    });
}

std::vector<TBoardStatus> TMainController::Boards() const {
    return FRelayList ? FRelayList->Boards() : std::vector<TBoardStatus>{};
}

void TMainController::SelectBoard(const QString& _Id) {
    Guard([this, &_Id] {
        TRelayList* list = FRelayList.get();
        const int index = list != nullptr ? list->IndexOfId(_Id) : -1;
        if (index < 0 || (FCurrentModule != nullptr && FCurrentModuleId == _Id)) {
            return;
        }
        FCurrentModule = list->GetList(index);
        FCurrentModuleId = _Id;
        FView.BuildChannelFrames(FCurrentModule);
        FView.ApplyLanguage(FCurrentModule);
    });
    ShowBoards();
}

void TMainController::SetBoardLabel(const QString& _Id, const QString& _Libelle) {
    Guard([this, &_Id, &_Libelle] {
        if (FRelayList) {
            FRelayList->SetBoardLabel(_Id, _Libelle);
        }
    });
}

bool TMainController::RenameBoard(const QString& _IdOrPath, const QString& _NewId, bool _TakeOver) {
    bool done = false;
    Guard([&] {
        if (!FRelayList) {
            return;
        }
        TRenameResult result = FRelayList->RenameBoard(_IdOrPath, _NewId, _TakeOver);
        if (result.Error == reStored &&
            FView.Confirm(TakeOverQuestion(result.OldId, _NewId, FLang))) {
            result = FRelayList->RenameBoard(_IdOrPath, _NewId, true);
        }
        done = result.Ok();
        if (!done) {
            ReportError(RenameErrorText(result, FLang));
        }
    });
    return done;
}

void TMainController::FormShow() {
    if (!FCreated || FTerminated) {
        return;
    }
    Guard([this] {
        if (FOptions.TimingLink && !FLink.IsConnected()) {
            FLink.ToggleConnection(true);
        }
    });
    Guard([this] { FView.FormShowMenu(); });
}

void TMainController::FormClose() {
    if (!FCreated || FClosed) {
        return;
    }
    FClosed = true;
    // Start-up failed: nothing was loaded and nothing changed that would need saving.
    if (FTerminated) {
        return;
    }
    // A failed step is shown and the next ones still run: the program always closes, and a
    // database fault does not cost the settings.
    Guard([this] {
        if (FRelayList) {
            FRelayList->Save();
        }
    });
    Guard([this] { SaveImmediateSwitching(); });
    if (FOptions.WriteSettings) {
        // Every setting in one write: a failed write keeps the previous file whole.
        Guard([this] {
            // The address and port of the last attempt, not what the fields hold now. Before
            // any attempt there is none: the values read at start stay.
            const bool attempted = FLink.AttemptCount() > 0;
            WriteRegistryValues({
                {QStringLiteral("Path"), FOptions.DataDir ? FStoredRepAppData : FRepAppData},
                {QStringLiteral("Lang"), FLang},
                {QStringLiteral("ReconnexionAuto"), BoolText(FView.ReconnexionAuto())},
                {QStringLiteral("LancerAuDemarrage"), BoolText(FView.LancerAuDemarrage())},
                {QStringLiteral("KorvanIP"),
                 FOptions.Host || !attempted ? FStoredKorvanIP : FLink.Host()},
                {QStringLiteral("KorvanPort"),
                 FOptions.Port || !attempted
                     ? QString::number(static_cast<qlonglong>(FStoredKorvanPort))
                     : QString::number(FLink.Port())},
                {QStringLiteral("Style"), BoolText(FView.SwitchStyleOn())},
            });
        });
        if (FOptions.StartAtLoginEntry) {
            Guard([this] { SetRunAtStartup(FView.LancerAuDemarrage()); });
        }
    }
    try {
        if (FLink.IsConnected()) {
            FLink.ToggleConnection(true);
        }
    } catch (...) {
        // Closing always completes.
    }
}

void TMainController::FormDestroy() {
    // The relay list loads and saves through the data module: it goes first; the data
    // folder's lock last.
    FCurrentModule = nullptr;
    FCurrentModuleId.clear();
    FArrivedIds.clear();
    FRelayList.reset();
    if (DM1 == FDM.get()) {
        DM1 = nullptr;
    }
    FDM.reset();
    FDataFolderLock.reset();
}

void TMainController::RelayListChange(TRelayList* /*_Sender*/) {
    Guard([this] {
        UpdateRelayLink();
        FView.ApplyLanguage(FCurrentModule);
    });
}

void TMainController::UpdateRelayLink() {
    TRelayList* list = FRelayList.get();
    const QStringList arrived = std::exchange(FArrivedIds, {});
    if (list == nullptr || list->Count() == 0) {
        FCurrentModule = nullptr;
        FCurrentModuleId.clear();
    } else {
        // The current board is kept by its identifier: its module may already be destroyed.
        const int index = FCurrentModule != nullptr ? list->IndexOfId(FCurrentModuleId) : -1;
        if (index < 0) {
            FCurrentModule = list->GetList(0);
            FCurrentModuleId = FCurrentModule->Id();
        } else {
            FCurrentModule = list->GetList(index);
        }
    }
    if (FCurrentModule != nullptr) {
        // The boards that stayed keep their relays and their running pulses as they are.
        for (const QString& id : arrived) {
            list->CheckAction(CurrentRaceFlag(), id);
        }
        FView.SetRelayLink(1, QStringLiteral("LINK"));
    } else {
        FView.SetRelayLink(0, QStringLiteral("NO LINK"));
    }
    FView.BuildChannelFrames(FCurrentModule);
    ShowBoards();
}

void TMainController::btcConnexionClick() {
    if (!FOptions.TimingLink) {
        return; // a follower has no timing link to open
    }
    Guard([this] { FLink.ToggleConnection(false); });
}

void TMainController::ckLancerAuDemarrageClick(bool _Checked) {
    if (!FOptions.WriteSettings || !FOptions.StartAtLoginEntry) {
        return;
    }
    Guard([_Checked] { SetRunAtStartup(_Checked); });
}

void TMainController::ckImmediateSwitchingClick(bool _Checked) {
    FLink.SetReadOnArrival(_Checked);
}

void TMainController::SwitchStyleSwitch() {
    Guard([this] { FView.SwitchStyleSwitch(FView.SwitchStyleOn()); });
}

void TMainController::cbLanguageChange() {
    Guard([this] {
        const int index = FView.LanguageIndex();
        FLang =
            index >= 0 && index < LangCodes().size() ? LangCodes()[index] : QStringLiteral("en");
        // No item selected means English, and the combo box says so.
        if (index != LangToIndex(FLang)) {
            FView.SetLanguageIndex(LangToIndex(FLang));
        }
        FView.SetLang(FLang);
        FView.ApplyLanguage(FCurrentModule);
        if (FOptions.WriteSettings) {
            WriteSetting(QStringLiteral("Lang"), FLang);
        }
    });
}

void TMainController::cbProtocolChange() {
    const int index = FView.ProtocolIndex();
    if (index < 0 || index >= TimingProtocolCount) {
        FView.SetProtocolIndex(static_cast<int>(FProtocol)); // no item: the one read
        return;
    }
    SetTimingProtocol(static_cast<TTimingProtocol>(index));
}

void TMainController::SetTimingProtocol(TTimingProtocol _Protocol) {
    if (!FRaceInformation || _Protocol == FProtocol) {
        return;
    }
    const TTimingProtocol previous = FProtocol;
    FProtocol = _Protocol;
    FView.SetProtocolIndex(static_cast<int>(_Protocol));
    if (FView.KorvanPort() == DefaultTimingPort(previous)) {
        FView.SetKorvanPort(DefaultTimingPort(_Protocol));
    }
    std::unique_ptr<TFeedProtocol> feed = CreateFeedProtocol(_Protocol, FClock);
    feed->TakeOverRaceFlag(FRaceInformation->CurrentRaceFlag());
    FRaceInformation = std::move(feed);
    FLink.SetGreeting(FRaceInformation->Greeting());
    ConnectRaceInformation();
    FRaceInformation->Start();
    ClearRaceDisplay();
    // The software on the other end speaks the other protocol now, maybe on another port.
    Guard([this] {
        if (FLink.IsConnected()) {
            FLink.ToggleConnection(true);
            FLink.ToggleConnection(true);
        }
    });
    if (FOptions.WriteSettings && FDM) {
        Guard([this] { FDM->SaveParam(ProtocolParam, TimingProtocolName(FProtocol)); });
    }
}

void TMainController::ReportError(const QString& _Text, const QString& _Detail) {
    FView.ShowError(_Text, _Detail);
}

void TMainController::SetIndicator(bool _Connected) {
    FView.SetTimingIndicator(TTimingLink::IndicatorColours(_Connected));
}

void TMainController::ClearRaceDisplay() {
    FView.SetFolderText(QString());
    FView.SetSessionText(QString());
    FTimingImage = -1;
    ShowFlagImage();
}

void TMainController::Guard(const std::function<void()>& _Step) {
    try {
        _Step();
    } catch (const std::exception& e) {
        ReportError(ExceptionText(e));
    } catch (...) {
        ReportError(QStringLiteral("Unknown error"));
    }
}

void TMainController::WriteSetting(const QString& _Name, const QString& _Value) {
    WriteRegistry(_Name, _Value);
}
