#pragma once
// The settings page's section for the race-control web page: its address ([ADDR:]PORT, empty:
// off), what opening it to a network means, what is served now, the view and control codes and
// a button for new ones. The front fills it; the operator's address comes out once the field is
// left or Enter pressed, new codes once confirmed (Confirm, the window's question by default).
// Its texts are written in the window's language by the box itself: several carry data.

#include <functional>

#include <QString>

#include "ui/TGroupBox.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TWebSettingsBox : public TGroupBox {
    Q_OBJECT

public:
    static constexpr int BoxHeight = 130;

    explicit TWebSettingsBox(QWidget* _Parent = nullptr);

    // The stored address (emits nothing).
    void SetAddress(const QString& _Text);
    // What is served now ("ADDR:PORT", empty: off), and whether --web holds this run.
    void SetServed(const QString& _Listening, bool _HeldByCommandLine);
    void SetCodes(const QString& _View, const QString& _Control);
    void SetLang(const QString& _Lang);

    // Asked before new codes are made; true goes on.
    std::function<bool(const QString& _Question)> Confirm;

    QLabel* lblWebAddress = nullptr;
    QLineEdit* edtWebAddress = nullptr;
    QLabel* lblWebServed = nullptr;
    QLabel* lblWebExposure = nullptr;
    QLabel* lblWebViewCode = nullptr;
    QLabel* lblWebControlCode = nullptr;
    QPushButton* btnNewWebCodes = nullptr;

Q_SIGNALS:
    void AddressEdited(const QString& _Text);
    void NewCodesAsked();

private:
    void WriteTexts();
    QString Text(const char* _French, const char* _English) const;

    QString FLang = QStringLiteral("en");
    QString FAddressInForce;
    QString FListening;
    bool FHeld = false;
    QString FViewCode;
    QString FControlCode;
};
