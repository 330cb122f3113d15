/*
 * Turns board statuses into the boards page and the channel page's board selector. ShowBoards
 * reconciles the row widgets with the statuses by device path: rows of vanished boards are
 * removed, surviving rows are reused, new ones are created and wired to the window's handlers, and
 * each row is placed at its board's position before the selector is refreshed. Every text is built
 * from a French source string looked up in the main-window language table, falling back to the
 * source itself.
 */
#include "ui/BoardsPage.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "presentation/TLang.h"
#include "ui/TBoardRow.h"
#include "ui/TfrmMainFMX.h"

namespace {

// The title's text, "ID · label", elided to its room.
void SetTitle(QLabel* _Title, const QString& _Text) {
    // Elided against the width the label has now; the tooltip carries the full text only when
    // something was cut.
    const QString shown =
        _Title->fontMetrics().elidedText(_Text, Qt::ElideRight, _Title->contentsRect().width());
    _Title->setText(shown);
    _Title->setToolTip(shown == _Text ? QString() : _Text);
}

QString BoardName(const TBoardStatus& _Board) {
    // Without a label just the Id; otherwise Id, a middle dot and the label.
    return _Board.Libelle.isEmpty() ? _Board.Id
                                    : _Board.Id + QStringLiteral(" \u00B7 ") + _Board.Libelle;
}

void ShowSelector(TfrmMainFMX& _Window, const std::vector<TBoardStatus>& _Boards,
                  const QString& _CurrentId) {
    QComboBox* combo = _Window.cbBoard;
    // Signals are blocked so that rebuilding and reselecting do not look like a user picking a
    // board.
    const QSignalBlocker blocker(combo);
    QStringList ids;
    QStringList names;
    QString title;
    for (const TBoardStatus& b : _Boards) {
        // Only listed boards are choices; ignored, unreadable and waiting boards get rows but
        // never a selector entry.
        if (b.State == bsListed) {
            ids << b.Id;
            names << BoardName(b);
            if (b.Id == _CurrentId) {
                title = BoardName(b);
            }
        }
    }
    // The items are rebuilt only when the ids or names differ in content or order; an unchanged
    // list is left as it is.
    bool same = combo->count() == ids.size();
    for (int i = 0; same && i < ids.size(); ++i) {
        same = combo->itemData(i).toString() == ids[i] && combo->itemText(i) == names[i];
    }
    if (!same) {
        combo->clear();
        for (int i = 0; i < ids.size(); ++i) {
            combo->addItem(names[i], ids[i]);
        }
    }
    // indexOf gives -1 when _CurrentId is empty or not listed, which leaves no item selected.
    combo->setCurrentIndex(static_cast<int>(ids.indexOf(_CurrentId)));
    // With a choice, the selector names the board shown; else the title does.
    combo->setVisible(ids.size() > 1);
    SetTitle(_Window.lblBoardTitle, title);
    // The title shows only when at most one board is listed and it is the current one; with none
    // listed, title stays empty and is hidden.
    _Window.lblBoardTitle->setVisible(!title.isEmpty() && ids.size() <= 1);
}

} // namespace

QString BoardText(const QString& _Source, const QString& _Lang) {
    const TLangList* list = MainWindowLang().List(_Lang);
    return list != nullptr ? list->Lookup(_Source).value_or(_Source) : _Source;
}

QString RelayCountText(int _Count, const QString& _Lang) {
    // The singular has its own source text; any other count, 0 included, gets the number before
    // the plural word, e.g. 3 gives "3 " plus the lookup of "relais".
    if (_Count == 1) {
        return BoardText(QStringLiteral("1 relais"), _Lang);
    }
    return QString::number(_Count) + u' ' + BoardText(QStringLiteral("relais"), _Lang);
}

QString BoardStatusText(const TBoardStatus& _Board, const QString& _Lang) {
    QString text;
    switch (_Board.State) {
    case bsListed:
        // Differing relays win over an unreadable state, which wins over in service; Differing
        // counts, and any nonzero value selects the first text.
        text = _Board.Differing != 0
                   ? BoardText(QStringLiteral("relais diff\u00E9rents de la commande"), _Lang)
               : _Board.ReadFailing
                   ? BoardText(QStringLiteral("\u00E9tat des relais illisible"), _Lang)
                   : BoardText(QStringLiteral("en service"), _Lang);
        break;
    case bsIgnored:
        text = BoardText(QStringLiteral("ignor\u00E9e : m\u00EAme identifiant qu'une autre carte"),
                         _Lang);
        break;
    case bsUnreadable:
        text = BoardText(QStringLiteral("identifiant illisible, nouvel essai"), _Lang);
        break;
    case bsWaiting:
        text = BoardText(QStringLiteral("configuration non charg\u00E9e, nouvel essai"), _Lang);
        break;
    }
    // The size note is added whatever the state.
    if (_Board.SizeGuessed) {
        text += QStringLiteral(" (") + BoardText(QStringLiteral("taille non lue"), _Lang) + u')';
    }
    return text;
}

QList<TBoardRow*> BoardRows(const TfrmMainFMX& _Window) {
    QList<TBoardRow*> rows;
    for (QWidget* widget : _Window.BoardRowWidgets()) {
        if (auto* row = qobject_cast<TBoardRow*>(widget)) {
            rows.append(row);
        }
    }
    return rows;
}

void ShowBoards(TfrmMainFMX& _Window, const std::vector<TBoardStatus>& _Boards,
                const QString& _CurrentId, const QString& _Lang) {
    QList<TBoardRow*> rows = BoardRows(_Window);
    // Rows of boards gone go; a row whose label is being typed stays with its board.
    for (TBoardRow* row : rows) {
        const bool there = std::any_of(_Boards.begin(), _Boards.end(), [row](const auto& _B) {
            return _B.Path == row->Board().Path;
        });
        if (!there) {
            _Window.RemoveBoardRow(row);
        }
    }
    // Read again because the removals above changed the list.
    rows = BoardRows(_Window);
    for (std::size_t i = 0; i < _Boards.size(); ++i) {
        const TBoardStatus& board = _Boards[i];
        TBoardRow* row = nullptr;
        for (TBoardRow* r : rows) {
            if (r->Board().Path == board.Path) {
                row = r;
            }
        }
        if (row == nullptr) {
            // Signals are connected only when a row is created; a reused row keeps its
            // connections, so none is ever connected twice.
            row = new TBoardRow;
            QObject::connect(row, &TBoardRow::ConfigureClicked, &_Window,
                             &TfrmMainFMX::BoardConfigureClick);
            QObject::connect(row, &TBoardRow::NewIdClicked, &_Window,
                             &TfrmMainFMX::BoardNewIdClick);
            QObject::connect(row, &TBoardRow::LabelEdited, &_Window, &TfrmMainFMX::BoardLabelEdit);
        }
        // Reused rows go through InsertBoardRow too, so every row ends at the index of its board
        // in _Boards.
        _Window.InsertBoardRow(static_cast<int>(i), row); // arrival order
        // Also refreshes a reused row's texts in _Lang and with its board's latest status.
        row->SetBoard(board, _Lang);
        row->show();
    }
    _Window.lblNoBoard->setVisible(_Boards.empty());
    ShowSelector(_Window, _Boards, _CurrentId);
}

void ApplyBoardsLanguage(TfrmMainFMX& _Window, const QString& _Lang) {
    for (TBoardRow* row : BoardRows(_Window)) {
        // Each row is redrawn from the status it already holds, so no new board read is needed.
        row->SetBoard(row->Board(), _Lang);
    }
}
