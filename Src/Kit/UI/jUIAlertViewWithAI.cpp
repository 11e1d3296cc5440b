#include "Kit/UI/jUIAlertViewWithAI.h"

#include "Platform/UI/ActivityIndicatorView.h"

namespace {
const QRect kSpinnerFrame(125, 50, 30, 30);
constexpr int kBottomMargin = 16;
} // namespace

jUIAlertViewWithAI::jUIAlertViewWithAI(const QString &title, bool isActiveAI, QObject *parent)
    : AlertView(title, QString(), nullptr, QString(), {}, parent)
    , m_isActiveAI(isActiveAI)
{}

void jUIAlertViewWithAI::show()
{
    AlertView::show();
    auto *box = panel() ? panel()->findChild<QWidget *>(QStringLiteral("KVAlertBox")) : nullptr;
    if (!m_isActiveAI || !box || m_AIView)
        return;
    // Our alerts are light, so the spinner is grey where the platform's dark alert had a white one.
    m_AIView = new ActivityIndicatorView(ActivityIndicatorView::WhiteLarge, box);
    m_AIView->setColor(Qt::darkGray);
    m_AIView->setGeometry(kSpinnerFrame);
    m_AIView->startAnimating();
    // A title-only box is shorter than the spinner's place: it grows to hold it, still centred.
    box->resize(box->width(), qMax(box->height(), kSpinnerFrame.bottom() + 1 + kBottomMargin));
    box->move((panel()->width() - box->width()) / 2, (panel()->height() - box->height()) / 2);
}
