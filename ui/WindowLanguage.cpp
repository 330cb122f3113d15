#include "ui/WindowLanguage.h"

#include <QPushButton>

#include "app/Lang.h"
#include "app/LangEngine.h"
#include "app/MainWindow.h"
#include "app/TimingLink.h"
#include "relay/TModuleRelay.h"
#include "storage/Utils.h"
#include "ui/ChannelFrames.h"
#include "ui/HandlerGuard.h"
#include "ui/TExpander.h"
#include "ui/TFrameCanal.h"
#include "ui/TGraphicCheckLabel.h"
#include "ui/TWidgetCaption.h"

namespace {

const QString ReconnexionSource = QStringLiteral("Reconnexion Automatique");

enum class TConnectCaption { Other, Connect, Disconnect };

// What the connect button says, whatever the language or list it went through: the lists
// carry its captions through the keys "btConnecter" and "btDeconnecter", and a list without
// them would leave the key itself on the button.
TConnectCaption ConnectCaptionKind(const QString& _Caption) {
    for (const QString& lang : LangCodes()) {
        if (_Caption == TTimingLink::ConnectCaption(lang)) {
            return TConnectCaption::Connect;
        }
        if (_Caption == TTimingLink::DisconnectCaption(lang)) {
            return TConnectCaption::Disconnect;
        }
    }
    if (_Caption == QLatin1String("btConnecter")) {
        return TConnectCaption::Connect;
    }
    if (_Caption == QLatin1String("btDeconnecter")) {
        return TConnectCaption::Disconnect;
    }
    return TConnectCaption::Other;
}

void SetReconnexionCaptions(TfrmMainFMX& _Window, const TLang& _Table, const QString& _Lang) {
    const TLangList* list = _Table.List(_Lang);
    const QString caption = list != nullptr
                                ? list->Lookup(ReconnexionSource).value_or(ReconnexionSource)
                                : ReconnexionSource;
    _Window.ckReconnexionAuto->SetCaptionChecked(caption);
    _Window.ckReconnexionAuto->SetCaptionUnchecked(caption);
}

} // namespace

void InstallWindowLanguage(TfrmMainFMX& _Window) {
    TWidgetCaption::InstallAll(&_Window);
    TLangEngine::Global().Activate(MainWindowLang(), SystemUiLangCode());
}

void ApplyLanguage(TfrmMainFMX& _Window, TModuleRelay* _CurrentModule, const QString& _Lang) {
    const TConnectCaption button = ConnectCaptionKind(_Window.btcConnexion->text());
    TLangEngine& engine = TLangEngine::Global();
    if (_CurrentModule == nullptr) {
        engine.Activate(MainWindowLang(), _Lang);
        SetReconnexionCaptions(_Window, MainWindowLang(), _Lang);
    } else {
        bool found = false;
        for (int i = 0; i < _CurrentModule->NbCanal(); ++i) {
            TFrameCanal* panel = FindChannelFrame(_Window, i);
            if (panel == nullptr) {
                continue;
            }
            found = true;
            engine.Activate(ChannelPanelLang(), _Lang);
            panel->Expander1->SetCaption(ExpanderCaption(ChannelPanelLang(), _Lang, i));
        }
        if (found) {
            SetReconnexionCaptions(_Window, ChannelPanelLang(), _Lang);
        }
    }
    if (button == TConnectCaption::Connect) {
        _Window.SetConnectionCaption(TTimingLink::ConnectCaption(_Lang));
    } else if (button == TConnectCaption::Disconnect) {
        _Window.SetConnectionCaption(TTimingLink::DisconnectCaption(_Lang));
    }
}

QString cbLanguageChange(TfrmMainFMX& _Window, TModuleRelay* _CurrentModule, int _Index) {
    const QString lang =
        _Index >= 0 && _Index < LangCodes().size() ? LangCodes().at(_Index) : QStringLiteral("en");
    if (_Window.LanguageIndex() != LangToIndex(lang)) {
        _Window.SetLanguageIndex(LangToIndex(lang));
    }
    _Window.SetLang(lang);
    ApplyLanguage(_Window, _CurrentModule, lang);
    if (auto error = Guarded([&] { WriteRegistry(QStringLiteral("Lang"), lang); })) {
        _Window.RaiseError(*error);
    }
    return lang;
}
