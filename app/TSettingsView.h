#pragma once
// A view without a window: the settings fields kept as plain values (the stored ones, or the
// command line's overrides), and nothing shown. The headless front adds its messages to it;
// tests and benchmarks that need no display do the same.

#include <QString>

#include "app/TMainView.h"

class TSettingsView : public TMainView {
public:
    QString KorvanIP() const override { return FKorvanIP; }
    double KorvanPort() const override { return FKorvanPort; }
    bool ReconnexionAuto() const override { return FReconnexionAuto; }
    QString Lang() const override { return FLang; }

    void SetKorvanIP(const QString& _Text) override { FKorvanIP = _Text; }
    void SetKorvanPort(double _Port) override { FKorvanPort = _Port; }
    void SetReconnexionAuto(bool _Checked) override { FReconnexionAuto = _Checked; }
    void SetImmediateSwitching(bool _Checked) override { FImmediateSwitching = _Checked; }
    bool ImmediateSwitching() const override { return FImmediateSwitching; }
    void SetLancerAuDemarrage(bool _Checked) override { FLancerAuDemarrage = _Checked; }
    bool LancerAuDemarrage() const override { return FLancerAuDemarrage; }
    void SetSwitchStyle(bool _On) override { FSwitchStyle = _On; }
    bool SwitchStyleOn() const override { return FSwitchStyle; }
    void SetLanguageIndex(int _Index) override { FLanguageIndex = _Index; }
    int LanguageIndex() const override { return FLanguageIndex; }
    void SetProtocolIndex(int _Index) override { FProtocolIndex = _Index; }
    int ProtocolIndex() const override { return FProtocolIndex; }
    void SetLang(const QString& _Lang) override { FLang = _Lang; }
    void ShowChannelsPage() override {}

    // The event log already tells what the status bar would show.
    void SetVersionText(const QString&) override {}
    void SetFolderText(const QString&) override {}
    void SetSessionText(const QString&) override {}
    void SetFlagImageIndex(int) override {}
    void SetRelayLink(int, const QString&) override {}
    void SetTimingIndicator(TLinkIndicatorColours) override {}
    void SetConnectionCaption(const QString&) override {}
    void SetLinkStatus(TLinkActivity, int) override {}

    void SetStyleFolder(const QString&) override {}
    void SwitchStyleSwitch(bool) override {}
    void ApplyLanguage(TModuleRelay*) override {}
    void BuildChannelFrames(TModuleRelay*) override {}
    void FormShowMenu() override {}

private:
    QString FKorvanIP;
    double FKorvanPort = 0;
    bool FReconnexionAuto = false;
    bool FImmediateSwitching = false;
    bool FLancerAuDemarrage = false;
    bool FSwitchStyle = false;
    int FLanguageIndex = -1;
    int FProtocolIndex = -1;
    QString FLang = QStringLiteral("en");
};
