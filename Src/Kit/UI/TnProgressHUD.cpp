/*
 * Covers a view with a dark rounded box that holds an indicator and up to two texts. The text,
 * font, margin and offset setters store a value and call layoutSubviews, which places the children
 * and works out m_boxSize; paintEvent draws the box from it through boxRect. show and hide first
 * end a running fade, so its completion has run before the next one starts. m_alpha holds the
 * value a fade is heading for, while the opacity effect holds what is on screen.
 */
#include "Kit/UI/TnProgressHUD.h"

#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/View.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QtMath>

namespace {

// Rounded up to whole units, so a label is not narrower than its text: 70.2 by 18.6 gives 71 by
// 19.
QSizeF oneLine(const QFont &font, const QString &text)
{
    const QFontMetricsF metrics(font);
    return QSizeF(qCeil(metrics.horizontalAdvance(text)), qCeil(metrics.height()));
}

QLabel *makeLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    label->hide();
    return label;
}

} // namespace

TnRoundProgressView::TnRoundProgressView(QWidget *parent)
    : QWidget(parent)
{
    resize(37, 37);
    // Presses on the ring go to the overlay behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TnRoundProgressView::setProgress(float progress)
{
    m_progress = progress;
    update();
}

void TnRoundProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 2 keeps the 2-wide pen inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(255, 255, 255, 25));
    painter.drawEllipse(ring);
    // From 12 o'clock, clockwise (Qt's angles run counter-clockwise, in sixteenths of a degree).
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A progress of 0.25 gives a span of -1440, a quarter turn clockwise. Values outside 0 to 1
    // are stored as given and bounded only here.
    painter.drawPie(ring, 90 * 16, -qRound(360 * 16 * qBound(0.0f, m_progress, 1.0f)));
}

TnProgressHUD::TnProgressHUD(QWidget *view)
    : QWidget(view)
    , m_labelFont(View::boldSystemFont(16))
    , m_detailsLabelFont(View::boldSystemFont(12))
    , m_label(makeLabel(this))
    , m_detailsLabel(makeLabel(this))
    , m_opacityEffect(new QGraphicsOpacityEffect(this))
{
    // Must come before view is first used, on the next line.
    if (!view)
        throw TnProgressHUDViewIsNillException();
    setGeometry(view->rect());
    m_tapArea = rect();
    // Keeps its size and stays centred when the covered view changes size.
    View::setAutoresizingMask(this, View::FlexibleLeftMargin | View::FlexibleRightMargin |
                                        View::FlexibleTopMargin | View::FlexibleBottomMargin);
    setAttribute(Qt::WA_NoSystemBackground);
    setGraphicsEffect(m_opacityEffect);
    setAlpha(0);
    // Has to run before layoutSubviews, which reads the indicator's size.
    updateIndicators();
    layoutSubviews(); // a hidden widget gets no resize event until it is shown
}

TnProgressHUD *TnProgressHUD::showHUDAddedTo(QWidget *view, bool animated)
{
    auto *hud = new TnProgressHUD(view);
    hud->show(animated);
    return hud;
}

void TnProgressHUD::show(bool animated)
{
    // A hide still fading is completed here, its delegate call included, before the overlay comes
    // back.
    finishFade();
    setAlpha(0);
    raise(); // over the views the screen added after making its overlay
    if (animated)
        fadeTo(1, {});
    else
        setAlpha(1);
}

void TnProgressHUD::hide(bool animated)
{
    finishFade();
    // The fade stops at 0.02 because setAlpha hides the widget at 0, and fadeTo calls it at the
    // start: with 0 nothing of the fade would be seen. done then goes to 0.
    if (animated)
        fadeTo(0.02, [this] { done(); });
    else
        done();
}

void TnProgressHUD::done()
{
    setAlpha(0);
    // The delegate may delete the overlay in hudWasHidden; the guard keeps m_removeOnHide from
    // being read after that.
    QPointer<TnProgressHUD> self(this);
    if (m_delegate)
        m_delegate->hudWasHidden(this);
    if (self && m_removeOnHide)
        View::removeFromSuperview(this);
}

void TnProgressHUD::setAlpha(qreal alpha)
{
    m_alpha = alpha;
    // While an animation is set, the effect is left to it; m_alpha and the visibility change at
    // once.
    if (!m_fadeAnimation)
        m_opacityEffect->setOpacity(alpha);
    // At 0 it is gone for touches too, as a hidden view is.
    setVisible(alpha > 0);
}

void TnProgressHUD::fadeTo(qreal alpha, std::function<void()> completion)
{
    auto *animation = new QPropertyAnimation(m_opacityEffect, "opacity", this);
    animation->setDuration(fadeMs);
    animation->setStartValue(m_opacityEffect->opacity());
    animation->setEndValue(alpha);
    // Set before setAlpha, which would otherwise write the end value to the effect and make the
    // fade jump.
    m_fadeAnimation = animation;
    setAlpha(alpha);
    animation->start(QAbstractAnimation::DeleteWhenStopped);

    m_fadeCompletion = std::move(completion);
    // Ties the timer to this fade. If fade 5 is cut short, finishFade counts to 6 and the next
    // fade to 7, so the timer of 5 finds another number and does nothing.
    const int generation = ++m_fadeGeneration;
    afterDelay(fadeMs, this, [this, generation] {
        if (generation == m_fadeGeneration)
            finishFade();
    });
}

// Ends the running fade, also when it is cut short, and runs what waited for its end.
void TnProgressHUD::finishFade()
{
    ++m_fadeGeneration;
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    // m_alpha is the end value, so a fade that is cut short lands where it was going.
    m_opacityEffect->setOpacity(m_alpha);
    // The member is emptied before the call, so a completion that shows or hides the overlay again
    // does not run a second time.
    if (auto completion = std::exchange(m_fadeCompletion, {}))
        completion();
}

// Called off the main thread, queues the work to the overlay's thread and answers true, and the
// setter must return at once. The lambdas copy their arguments, as the caller's may be gone by
// then. The custom view, font, opacity, margin and offset setters do not use it and belong on the
// main thread.
bool TnProgressHUD::handOverToMain(std::function<void()> work)
{
    if (isMainThread())
        return false;
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    return true;
}

void TnProgressHUD::setMode(int mode)
{
    if (handOverToMain([this, mode] { setMode(mode); }))
        return;
    // Setting the current mode again changes nothing, except that the indeterminate mode gets a
    // new spinner.
    if (mode != TnProgressHUDModeIndeterminate && mode == m_mode)
        return;
    m_mode = mode;
    updateIndicators();
    layoutSubviews();
    update();
}

void TnProgressHUD::setLabelText(const QString &text)
{
    if (handOverToMain([this, text] { setLabelText(text); }))
        return;
    m_labelText = text;
    layoutSubviews();
    update();
}

void TnProgressHUD::setDetailsLabelText(const QString &text)
{
    if (handOverToMain([this, text] { setDetailsLabelText(text); }))
        return;
    m_detailsLabelText = text;
    layoutSubviews();
    update();
}

void TnProgressHUD::setProgress(float progress)
{
    if (handOverToMain([this, progress] { setProgress(progress); }))
        return;
    m_progress = progress;
    if (auto *round = qobject_cast<TnRoundProgressView *>(m_indicator.data()))
        round->setProgress(progress);
}

void TnProgressHUD::setCustomView(QWidget *view)
{
    // The old view is deleted only while it serves as the indicator. The same view set again must
    // survive, since it is stored just below.
    if (m_customView && m_customView != view && m_customView == m_indicator)
        delete m_customView;
    m_customView = view;
    if (m_mode == TnProgressHUDModeCustomView) {
        updateIndicators();
        layoutSubviews();
    }
}

void TnProgressHUD::setLabelFont(const QFont &font)
{
    m_labelFont = font;
    layoutSubviews();
}

void TnProgressHUD::setDetailsLabelFont(const QFont &font)
{
    m_detailsLabelFont = font;
    layoutSubviews();
}

void TnProgressHUD::setOpacity(float opacity)
{
    // Applies to the fill of the box alone; the fade works on the whole overlay through m_alpha.
    m_opacity = opacity;
    update();
}

void TnProgressHUD::setMargin(float margin)
{
    m_margin = margin;
    layoutSubviews();
}

void TnProgressHUD::setOffset(float x, float y)
{
    // Positive values move right and down. layoutSubviews and boxRect both add the offset, which
    // keeps the contents inside the box.
    m_xOffset = x;
    m_yOffset = y;
    layoutSubviews();
}

void TnProgressHUD::updateIndicators()
{
    if (m_indicator == m_customView && m_customView)
        m_customView->hide(); // the custom view stays the overlay's until it is replaced
    else
        delete m_indicator;

    // The custom mode without a view ends in the last branch and gets a spinner, so there is an
    // indicator for layoutSubviews to measure.
    if (m_mode == TnProgressHUDModeCustomView && m_customView) {
        m_customView->setParent(this);
        m_indicator = m_customView;
    } else if (m_mode == TnProgressHUDModeDeterminate) {
        m_indicator = new TnRoundProgressView(this);
    } else {
        auto *spinner = new ActivityIndicatorView(ActivityIndicatorView::WhiteLarge, this);
        spinner->startAnimating();
        m_indicator = spinner;
    }
    // setParent hides a widget, and a custom view used earlier was hidden above.
    m_indicator->show();
}

void TnProgressHUD::layoutSubviews()
{
    const QSizeF bounds = size();
    const qreal m = m_margin;
    const QSizeF indicator = m_indicator->size();
    // With a 37 by 37 ring, a margin of 20 and a text of 100 by 19 in a 320 by 480 view, the box
    // grows from 77 by 77 to 140 by 100 and its top is at 190. The ring moves up 11, from 221 to
    // 210, and the text runs from 251 to 270, which leaves 20 above and below.
    qreal width = indicator.width() + 2 * m;
    qreal height = indicator.height() + 2 * m;
    QRectF indicatorFrame(qFloor((bounds.width() - indicator.width()) / 2) + m_xOffset,
                          qFloor((bounds.height() - indicator.height()) / 2) + m_yOffset, indicator.width(),
                          indicator.height());

    // A text too wide for the view is cut to the view's width less four margins.
    auto measure = [&](const QFont &font, const QString &text) {
        QSizeF size = oneLine(font, text);
        // In a view 320 wide with a margin of 20, a text of 280 keeps its width and one of 300 is
        // given 240.
        if (size.width() > bounds.width() - 2 * m)
            size.setWidth(bounds.width() - 4 * m);
        return size;
    };

    m_label->setVisible(!m_labelText.isEmpty());
    m_detailsLabel->setVisible(!m_labelText.isEmpty() && !m_detailsLabelText.isEmpty());
    // isVisibleTo leaves out whether the overlay itself is shown; isVisible would be false during
    // the layout in the constructor.
    if (m_label->isVisibleTo(this)) {
        const QSizeF text = measure(m_labelFont, m_labelText);
        m_label->setFont(m_labelFont);
        m_label->setText(m_labelText);
        width = qMax(width, text.width() + 2 * m);
        height += text.height() + 4;
        indicatorFrame.translate(0, -qFloor(text.height() / 2 + 2));
        QRectF labelFrame(qFloor((bounds.width() - text.width()) / 2) + m_xOffset,
                          qFloor(indicatorFrame.bottom() + 4), text.width(), text.height());

        if (m_detailsLabel->isVisibleTo(this)) {
            const QSizeF details = measure(m_detailsLabelFont, m_detailsLabelText);
            m_detailsLabel->setFont(m_detailsLabelFont);
            m_detailsLabel->setText(m_detailsLabelText);
            // Compared without the margins: a details text a little narrower than the box
            // comes closer than a margin to its edges.
            if (width < details.width())
                width = details.width() + 2 * m;
            height += details.height() + 4;
            // Half of the added height, rounded down, so the contents stay centred: a details text
            // 15 high adds 19 and moves the indicator and main text up 9.
            const int up = qFloor(details.height() / 2 + 2);
            indicatorFrame.translate(0, -up);
            labelFrame.translate(0, -up);
            m_detailsLabel->setGeometry(QRectF(qFloor((bounds.width() - details.width()) / 2) + m_xOffset,
                                               labelFrame.bottom() + 4, details.width(), details.height())
                                            .toRect());
        }
        // Set only now, because the details branch may have moved the frame.
        m_label->setGeometry(labelFrame.toRect());
    }
    m_indicator->setGeometry(indicatorFrame.toRect());
    m_boxSize = {width, height};
}

QRectF TnProgressHUD::boxRect() const
{
    return {qRound((width() - m_boxSize.width()) / 2) + m_xOffset,
            qRound((height() - m_boxSize.height()) / 2) + m_yOffset, m_boxSize.width(), m_boxSize.height()};
}

void TnProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the box is painted. Around it the covered view shows through, though the overlay takes
    // the presses there too.
    QPainterPath box;
    box.addRoundedRect(boxRect(), 10, 10);
    QColor fill(Qt::black);
    fill.setAlphaF(m_opacity);
    painter.fillPath(box, fill);
}

void TnProgressHUD::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void TnProgressHUD::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // nothing beneath a shown overlay is touched
}

void TnProgressHUD::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so the position is checked. The constructor sets m_tapArea to the whole overlay.
    if (m_delegate && m_tapArea.contains(event->position().toPoint()))
        m_delegate->tapped(this);
}
