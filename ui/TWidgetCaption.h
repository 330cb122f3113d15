#pragma once
// The caption of a control, as the active translation list sees it (app/LangEngine.h): the text
// of a label or a button, the title of a group box, the header of an expander, or one item of a
// combo box. It lives as a child of its control and takes part in the list's refreshes from the
// control's first show on, as long as the control lives.
//
// What is translated: labels, buttons (radio buttons and menu buttons included), group boxes,
// expanders, tab items, list items and the prompts of line edits (those inside spin and combo
// boxes have none). What is not: the graphic check labels and controls with the
// TextByCodeProperty set, whose captions the language code sets itself.

#include <QObject>

#include "presentation/TLangEngine.h"

class QWidget;

class TWidgetCaption : public QObject, public TTranslatableCaption {
    Q_OBJECT
public:
    // A control with this dynamic property true gets no caption: the program writes its text
    // in the chosen language itself.
    static constexpr const char* TextByCodeProperty = "textByCode";

    // _Item: the item of a combo box; -1 for the control's own caption.
    explicit TWidgetCaption(QWidget* _Control, int _Item = -1);

    QString Caption() const override;
    void SetCaption(const QString& _Text) override;

    // Gives every translatable control under _Root (and _Root itself) its caption, once: a
    // control that already has one is left alone, so this may run again after controls were
    // added. Controls already on screen take part at once, the others from their first show.
    static void InstallAll(QWidget* _Root);
    // Whether the control (or its item) has one.
    static bool Has(const QWidget* _Control, int _Item = -1);

    // A control whose text is data (a board's identifier and label, the board selector's
    // items) sets this property to true: InstallAll leaves it and its items alone.
    static constexpr const char* DataProperty = "captionIsData";

protected:
    bool eventFilter(QObject* _Watched, QEvent* _Event) override;

private:
    void Shown();

    QWidget* FControl;
    int FItem;
};
