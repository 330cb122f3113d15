#include "ui/ChannelFrames.h"

#include <QLabel>

#include "presentation/TLang.h"
#include "presentation/TLangEngine.h"
#include "relay/TCanalRelay.h"
#include "relay/TModuleRelay.h"
#include "ui/TExitEdit.h"
#include "ui/TExpander.h"
#include "ui/TFrameCanal.h"
#include "ui/TFrameParamEtat.h"
#include "ui/TToggleSwitch.h"
#include "ui/TfrmMainFMX.h"
#include "ui/WindowLanguage.h"

namespace {

void FreeChannelFrames(TfrmMainFMX& _Window) {
    for (TFrameCanal* panel : ChannelFrames(_Window)) {
        // The board may be gone already: forget its channels before anything can reach them
        // (hiding a panel moves the focus, and leaving an edit saves). The panel goes once the
        // event loop is back, since a handler of its own may be what led here; until then it
        // hangs hidden from the window, out of the scroll box.
        panel->Detach();
        panel->hide();
        panel->setParent(&_Window);
        panel->setObjectName(QString());
        panel->deleteLater();
    }
}

} // namespace

QList<TFrameCanal*> ChannelFrames(const TfrmMainFMX& _Window) {
    QList<TFrameCanal*> panels;
    for (QWidget* widget : _Window.ChannelPanels()) {
        if (auto* panel = qobject_cast<TFrameCanal*>(widget)) {
            panels.append(panel);
        }
    }
    return panels;
}

TFrameCanal* FindChannelFrame(const TfrmMainFMX& _Window, int _Index) {
    return _Window.ChannelPanelHost()->findChild<TFrameCanal*>(
        QStringLiteral("FrameCanal%1").arg(_Index + 1), Qt::FindDirectChildrenOnly);
}

void BuildChannelFrames(TfrmMainFMX& _Window, TModuleRelay* _CurrentModule, const QString& _Lang) {
    TConnectCaptionGuard button(_Window);
    FreeChannelFrames(_Window);
    if (_CurrentModule != nullptr) {
        QWidget* host = _Window.ChannelPanelHost();
        for (int i = 0; i < _CurrentModule->NbCanal(); ++i) {
            TCanalRelay* canal = _CurrentModule->GetCanaux(i);
            if (canal == nullptr) {
                break; // the board holds fewer channels than its count says
            }
            auto* panel = new TFrameCanal(host);
            panel->setObjectName(QStringLiteral("FrameCanal%1").arg(i + 1));
            QObject::connect(panel, &TFrameCanal::ErrorRaised, &_Window, &TfrmMainFMX::RaiseError);
            _Window.AddChannelPanel(panel);

            // The label goes in while the panel has no channel: nothing is saved.
            panel->edtLibelle->setText(canal->Libelle());
            panel->SetCanalRelay(canal);
            panel->Switch1->setChecked(canal->Actif());

            TLangEngine::Global().Activate(ChannelPanelLang(), _Lang);
            panel->Expander1->SetCaption(ExpanderCaption(ChannelPanelLang(), _Lang, i));
            panel->show();

            for (int j = 0; j < TFrameCanal::RowCount; ++j) {
                auto* row =
                    panel->findChild<TFrameParamEtat*>(QStringLiteral("FrameParamEtat%1").arg(j));
                if (row == nullptr) {
                    continue;
                }
                row->SetEtatCourse(static_cast<TEtatCourse>(j));
                row->SetCanalRelay(canal);
                row->SetGroupName(QStringLiteral("gr%1%2").arg(i).arg(j));
                row->ShowAction(canal->TabAction()[static_cast<std::size_t>(j)]);
            }
        }
    }
    button.Restore(_Lang);
    _Window.SetNoRelayDetectedVisible(_CurrentModule == nullptr);
}
