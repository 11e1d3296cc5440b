#pragma once
// Shared by the alert, the action sheet, the pop-over and the search display: the layer they stand
// on over a window, the light rounded box of alerts and sheets, and the order in which a shown
// alert or sheet is taken down.
#include <QColor>
#include <QLine>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace Presentation {

// Swallows every touch that reaches it; a tap on the layer itself calls onTap. Painted over with
// shade when one is set.
class TapCatcher : public QWidget
{
public:
    std::function<void()> onTap;
    QColor shade;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// Lays layer over the whole window: as the window's overlay when it is one of ours.
void cover(QWidget *window, QWidget *layer);
// rect, given in view's coordinates, in those of view's window.
QRect inWindow(QWidget *view, const QRect &rect);
// Fills box with the rounded face of alerts and sheets and draws its separator lines.
void paintRoundedBox(QWidget *box, const QList<QLine> &lines, const QColor &lineColor);

// Takes a shown alert or sheet down as its delegate expects: clicked (for a tap), will-dismiss, the
// panel goes, did-dismiss, then the dismissed signal; one without an owner is destroyed after.
// takeDown runs once the panel is no longer the sheet's, before it is hidden. A delegate may
// destroy the sheet or dismiss it itself at any step: nothing of the sheet is touched after that.
template <class Sheet>
void dismiss(Sheet *sheet, QPointer<QWidget> &panel, int index, bool clicked,
             const std::function<void()> &takeDown = {})
{
    if (!panel)
        return;
    QPointer<Sheet> self(sheet);
    if (clicked && sheet->delegate())
        sheet->delegate()->clickedButtonAtIndex(sheet, index);
    if (!self || !panel)
        return;
    if (sheet->delegate())
        sheet->delegate()->willDismissWithButtonIndex(sheet, index);
    if (!self)
        return;
    QWidget *shown = panel;
    panel = nullptr;
    if (takeDown)
        takeDown();
    shown->hide();
    shown->deleteLater();
    if (sheet->delegate())
        sheet->delegate()->didDismissWithButtonIndex(sheet, index);
    if (!self)
        return;
    emit sheet->dismissed(index);
    if (self && !sheet->parent())
        sheet->deleteLater();
}

} // namespace Presentation
