#include "app/TRaceControl.h"

#include <algorithm>

#include "feed/TRaceInformation.h"

namespace {

// Strongest first: the operator's flag wins over the failsafe, the failsafe over a leader's
// flag from the network, that over timing (a follower has no timing link).
constexpr std::array<TFlagSource, FlagSourceCount> SourcePriority{fsManual, fsFailsafe, fsNetwork,
                                                                  fsTiming};

} // namespace

TRaceControl::TRaceControl(TClock& _Clock, QObject* _Parent)
    : QObject(_Parent), FClock(_Clock), FWatch(_Clock.CreateTimer()) {
    FWatch->setObjectName(QStringLiteral("TimerFailsafe"));
    FWatch->SetSingleShot(true);
    // What the track sees: seconds counted closely, not within a coarse timer's 5 %.
    FWatch->SetTimerType(Qt::PreciseTimer);
    connect(FWatch.get(), &TClockTimer::Timeout, this, &TRaceControl::WatchExpired);
}

TRaceControl::~TRaceControl() = default;

void TRaceControl::SetManualFlag(TEtatCourse _Flag) {
    FOffers[Ord(fsManual)] = _Flag;
    Resolve();
}

void TRaceControl::ReturnToTiming() {
    FOffers[Ord(fsManual)].reset();
    Resolve();
}

void TRaceControl::SetFailsafe(const TFailsafeSetting& _Setting) {
    if (_Setting == FFailsafe) {
        return;
    }
    FFailsafe = _Setting;
    // While timing is lost, a new flag applies at once; "as they are" keeps the one in force.
    if (FLost && FFailsafe.Flag) {
        FOffers[Ord(fsFailsafe)] = FFailsafe.Flag;
        Resolve();
    }
    Watch();
    Q_EMIT FailsafeChanged();
}

void TRaceControl::Start() {
    if (FStarted) {
        return;
    }
    FStarted = true;
    FLastReadMs = FClock.NowMs();
    Watch();
}

void TRaceControl::TimingAlive() {
    // While lost, only a readable flag hands the lights back: a record whose flag cannot be
    // read gives timing no flag to take over with.
    if (FLost) {
        return;
    }
    FLastReadMs = FClock.NowMs();
    Watch();
}

void TRaceControl::TimingFlagRead(TEtatCourse _Flag) {
    const std::int64_t now = FClock.NowMs();
    const std::int64_t silence = now - FLastReadMs;
    FLastReadMs = now;
    const bool changed = _Flag != TimingFlag() || FLost;
    FOffers[Ord(fsTiming)] = _Flag;
    if (FLost) {
        EndLoss(silence);
    }
    Resolve();
    Watch();
    if (changed) {
        Q_EMIT TimingChanged();
    }
}

void TRaceControl::NetworkFlagRead(TEtatCourse _Flag) {
    const std::int64_t now = FClock.NowMs();
    const std::int64_t silence = now - FLastReadMs;
    FOffers[Ord(fsNetwork)] = _Flag;
    FNetworkUp = true;
    FLastReadMs = now;
    if (FLost) {
        EndLoss(silence);
    }
    Resolve();
    Watch();
}

void TRaceControl::EndLoss(std::int64_t _SilenceMs) {
    FLost = false;
    FOffers[Ord(fsFailsafe)].reset();
    Q_EMIT TimingLostChanged(false, _SilenceMs);
}

void TRaceControl::NetworkLost() {
    if (!FNetworkUp) {
        return;
    }
    FNetworkUp = false;
    FLastReadMs = FClock.NowMs();
    Watch();
}

void TRaceControl::SetLinkConnected(bool _Connected) {
    if (_Connected == FLinkConnected) {
        return;
    }
    FLinkConnected = _Connected;
    Q_EMIT TimingChanged();
}

void TRaceControl::Resolve() {
    const auto source =
        std::find_if(SourcePriority.begin(), SourcePriority.end(),
                     [this](TFlagSource _S) { return FOffers[Ord(_S)].has_value(); });
    const TEtatCourse flag = *FOffers[Ord(*source)];
    if (flag == FFlag && *source == FSource) {
        return;
    }
    const TEtatCourse old = FFlag;
    FFlag = flag;
    FSource = *source;
    Q_EMIT FlagChanged(old, FFlag, FSource);
}

void TRaceControl::Watch() {
    // A leader that is there is as good as a feed that never falls silent.
    if (!FStarted || FLost || !FFailsafe.Flag || FNetworkUp) {
        FWatch->Stop();
        return;
    }
    const std::int64_t remaining =
        static_cast<std::int64_t>(FFailsafe.DelayS) * 1000 - (FClock.NowMs() - FLastReadMs);
    if (remaining <= 0) {
        // A flag chosen after timing was already silent that long: lost now.
        WatchExpired();
        return;
    }
    FWatch->Start(static_cast<int>(remaining));
}

void TRaceControl::WatchExpired() {
    FWatch->Stop();
    if (FLost || !FFailsafe.Flag) {
        return;
    }
    FLost = true;
    Q_EMIT TimingLostChanged(true, FClock.NowMs() - FLastReadMs);
    FOffers[Ord(fsFailsafe)] = FFailsafe.Flag;
    Resolve();
    Q_EMIT TimingChanged();
}

std::optional<TEtatCourse> TRaceControl::FlagFromName(const QString& _Name) {
    const QString name = UpperAscii(_Name.trimmed());
    if (name.isEmpty()) {
        return std::nullopt;
    }
    for (int i = 0; i < EtatCourseCount; ++i) {
        const auto etat = static_cast<TEtatCourse>(i);
        if (name == RaceFlagTexts[static_cast<std::size_t>(i)] ||
            name == UpperAscii(QString::fromLatin1(EtatCourseName(etat)))) {
            return etat;
        }
    }
    return std::nullopt;
}

std::optional<int> TRaceControl::DelayFromText(const QString& _Text) {
    bool ok = false;
    const int seconds = _Text.trimmed().toInt(&ok, 10);
    if (!ok || seconds < TFailsafeSetting::MinDelayS || seconds > TFailsafeSetting::MaxDelayS) {
        return std::nullopt;
    }
    return seconds;
}
