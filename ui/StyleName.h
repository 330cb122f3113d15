#pragma once
// Controls carry their design style name ("Edit1Style1", "btFEnetre" ...) in the property the
// style sheets select on. Names match without regard to case, so the property holds the
// lower-cased name and the sheets are lower-cased when they are read (app/StyleFile.h).

#include <QString>
#include <QWidget>

#include "presentation/TStyleFile.h"

inline void SetStyleName(QWidget* _Widget, const QString& _StyleName) {
    _Widget->setProperty(StyleNameProperty, NormaliseStyleName(_StyleName));
}

inline QString StyleName(const QWidget* _Widget) {
    return _Widget->property(StyleNameProperty).toString();
}
