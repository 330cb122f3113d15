/*
 * Draws and drives a collapsible panel. FContent is a child placed under the header band.
 * SetExpanded is the one place that shows or hides it and emits ExpandedChanged, and both the
 * mouse and key handlers call it. The colour setters only store the colour and repaint. The
 * expander's own height is left to its owner, while PlaceContent sizes the content to width() and
 * FContentHeight.
 */
#include "ui/TExpander.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

TExpander::TExpander(QWidget* _Parent) : QWidget(_Parent), FContent(new QWidget(this)) {
    FContent->setObjectName(QStringLiteral("Content"));
    // TabFocus lets the header take the focus by Tab only. A mouse click toggles it without giving
    // it the focus.
    setFocusPolicy(Qt::TabFocus);
    PlaceContent();
}

void TExpander::SetCaption(const QString& _Caption) {
    FCaption = _Caption;
    setAccessibleName(_Caption);
    update();
}

void TExpander::SetExpanded(bool _Expanded) {
    // Setting the current state returns early, so no signal is emitted and no repaint happens.
    if (FExpanded == _Expanded) {
        return;
    }
    FExpanded = _Expanded;
    // Only the content child is hidden. The expander keeps whatever size its owner gave it.
    FContent->setVisible(_Expanded);
    update();
    Q_EMIT ExpandedChanged(_Expanded);
}

void TExpander::SetContentHeight(int _Height) {
    FContentHeight = _Height;
    PlaceContent();
}

void TExpander::SetHeaderFill(const QColor& _Color) {
    FHeaderFill = _Color;
    update();
}

void TExpander::SetHeaderTextColor(const QColor& _Color) {
    FHeaderTextColor = _Color;
    update();
}

void TExpander::SetChevronColor(const QColor& _Color) {
    FChevronColor = _Color;
    update();
}

void TExpander::SetContentFill(const QColor& _Color) {
    FContentFill = _Color;
    update();
}

void TExpander::SetStroke(const QColor& _Color) {
    FStroke = _Color;
    update();
}

void TExpander::PlaceContent() {
    // The content starts at y 25, under the header. It can reach past the expander's bottom if the
    // owner made the expander shorter.
    FContent->setGeometry(0, HeaderHeight, width(), FContentHeight);
}

void TExpander::resizeEvent(QResizeEvent* _Event) {
    QWidget::resizeEvent(_Event);
    PlaceContent();
}

void TExpander::mousePressEvent(QMouseEvent* _Event) {
    // Records whether the left button went down inside the header. The event is accepted either
    // way, so it does not propagate to the parent.
    FHeaderPressed =
        _Event->button() == Qt::LeftButton && HeaderRect().contains(_Event->position().toPoint());
    _Event->accept();
}

void TExpander::mouseReleaseEvent(QMouseEvent* _Event) {
    // A click is a press and a release on the header.
    const bool click = FHeaderPressed && _Event->button() == Qt::LeftButton &&
                       HeaderRect().contains(_Event->position().toPoint());
    FHeaderPressed = false;
    _Event->accept();
    if (click) {
        SetExpanded(!FExpanded);
    }
}

void TExpander::keyPressEvent(QKeyEvent* _Event) {
    // Only keys meant for the header: an edit inside passes on the Enter it has used.
    const int key = _Event->key();
    if (hasFocus() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        SetExpanded(!FExpanded);
        return;
    }
    QWidget::keyPressEvent(_Event);
}

void TExpander::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // The body, then the header over its top; the header keeps the rounded top corners and,
    // collapsed, the rounded bottom ones too.
    painter.setPen(QPen(FStroke, 1.0));
    // When collapsed, this single rounded rectangle filled with the header colour is the whole
    // widget. When expanded, it is the body, and the header is painted over it below.
    painter.setBrush(FExpanded ? FContentFill : FHeaderFill);
    painter.drawRoundedRect(frame, CornerRadius, CornerRadius);
    if (FExpanded) {
        QPainterPath header;
        // A rounded band is united, under the winding fill, with a square rectangle running from
        // the corner radius down. This gives the header rounded top corners and a square bottom
        // edge against the body.
        header.setFillRule(Qt::WindingFill);
        const QRectF band(frame.left(), frame.top(), frame.width(), HeaderHeight - 0.5);
        header.addRoundedRect(band, CornerRadius, CornerRadius);
        header.addRect(band.adjusted(0, CornerRadius, 0, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(FHeaderFill);
        painter.drawPath(header.simplified());
        painter.setPen(QPen(FStroke, 1.0));
        // The divider sits on the header's bottom edge. The outline is then stroked again because
        // the header fill covered its upper part.
        painter.drawLine(QPointF(frame.left(), HeaderHeight - 0.5),
                         QPointF(frame.right(), HeaderHeight - 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, CornerRadius, CornerRadius);
    }

    // Chevron: pointing down while expanded, right while collapsed.
    const QPointF c(14.0, HeaderHeight / 2.0);
    QPainterPath chevron;
    if (FExpanded) {
        chevron.moveTo(c + QPointF(-4.0, -2.0));
        chevron.lineTo(c + QPointF(0.0, 2.5));
        chevron.lineTo(c + QPointF(4.0, -2.0));
    } else {
        chevron.moveTo(c + QPointF(-2.0, -4.0));
        chevron.lineTo(c + QPointF(2.5, 0.0));
        chevron.lineTo(c + QPointF(-2.0, 4.0));
    }
    painter.setPen(QPen(FChevronColor, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);

    painter.setPen(FHeaderTextColor);
    painter.setFont(font());
    painter.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     FCaption);
    // Focus is shown as a dotted rounded rectangle, inset 2.5 px inside the header, in the chevron
    // colour.
    if (hasFocus()) {
        painter.setPen(QPen(FChevronColor, 1.0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(HeaderRect()).adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    }
}
