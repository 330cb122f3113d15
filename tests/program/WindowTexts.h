#pragma once
// Every text a window shows, with the room it has on screen, found by walking its widgets: the
// texts of labels and buttons (both captions of the check labels), group box and expander
// captions, combo box items and edit prompts. Only widgets shown now take part, so a walk
// covers the page in front, whatever pages the window has.

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

struct TShownText {
    QString Where; // the widget's object path from the window
    QString Text;
    QString Family; // the face the text is drawn in
    int Width = 0;  // the text's advance in that face
    int Room = 0;   // the width it is drawn in, clipped by the widgets around it
};

std::vector<TShownText> ShownTexts(QWidget* _Window);

// The faces Fonts.h asks for, as installed by the package's font dependencies (fonts-roboto,
// fonts-play; Rajdhani where a user installed it).
const QStringList& PackagedFamilies();

// "where: "text" is W px in Family, room R px" for every text wider than its room or drawn in
// a face the package does not install.
QStringList TextsThatDoNotFit(const std::vector<TShownText>& _Texts);
