#include "Kit/UI/Quip.h"

#include "Kit/KVCurInterfaceOrientation.h"
#include "Platform/Core/KVMainThread.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr qreal kEdgeGap = 45;          // from the edge to the centre of a top or bottom toast
constexpr QSizeF kMaxTextSize{280, 60}; // the text wraps within this
constexpr int kFontSize = 16;
constexpr int kFadeMs = 200;

QFont toastFont()
{
    return View::systemFont(kFontSize);
}

// Lines break between words, and inside a word (an address, a long file name) that is wider than a
// line by itself; the size is that of the lines within the widest line's width.
QSizeF layOut(QTextLayout &layout)
{
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(toastFont());
    layout.beginLayout();
    qreal height = 0;
    qreal width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kMaxTextSize.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        width = qMax(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return {width, height};
}

QString layoutText(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

QSizeF measure(const QString &text)
{
    if (text.isEmpty())
        return {0, 0};
    QTextLayout layout(layoutText(text));
    const QSizeF wrapped = layOut(layout);
    return {qMin(std::ceil(wrapped.width()), kMaxTextSize.width()),
            qMin(std::ceil(wrapped.height()), kMaxTextSize.height())};
}

} // namespace

QuipSettings &QuipSettings::getSharedSettings()
{
    static auto *shared = new QuipSettings;
    return *shared;
}

QuipBox::QuipBox(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_textSize(measure(text))
    , m_size(m_textSize.width() + 10, m_textSize.height() + 10)
{
    setObjectName(QStringLiteral("KVToast"));
    setAccessibleName(text);
}

void QuipBox::place(QPointF center, int turnDegrees)
{
    m_center = center;
    m_turn = turnDegrees;
    const QSizeF shown = m_turn == 0 ? m_size : m_size.transposed();
    setGeometry(QRectF(center - QPointF(shown.width(), shown.height()) / 2, shown).toRect());
}

void QuipBox::fade()
{
    m_fading = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (graphicsEffect())
        return;
    auto *opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity);
    auto *animation = new QPropertyAnimation(opacity, "opacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::hide);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuipBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_turn);
    const QRectF box(QPointF(-m_size.width() / 2, -m_size.height() / 2), m_size);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 5, 5);
    painter.fillPath(rounded, QColor(0, 0, 0, 178));

    // The label: the text's size plus 5, centred in the box; lines that do not fit are cut.
    const QRectF label(box.center() - QPointF(m_textSize.width() + 5, m_textSize.height() + 5) / 2,
                       m_textSize + QSizeF(5, 5));
    painter.setClipRect(label);
    QTextLayout layout(layoutText(m_text));
    const QSizeF text = layOut(layout);
    // Centred upright in the label, as a label does with text taller than itself.
    const QPointF origin(label.left(), label.top() + (label.height() - text.height()) / 2);
    painter.setPen(Qt::darkGray);
    layout.draw(&painter, origin + QPointF(1, 1));
    painter.setPen(Qt::white);
    layout.draw(&painter, origin);
}

void QuipBox::mousePressEvent(QMouseEvent *)
{
    emit touchedDown();
}

std::shared_ptr<Quip> Quip::makeText(const QString &text)
{
    return std::shared_ptr<Quip>(new Quip(text));
}

Quip::Quip(const QString &text)
    : m_text(text)
{}

Quip *Quip::setDuration(int milliseconds)
{
    theSettings().duration = milliseconds;
    return this;
}

Quip *Quip::setGravity(int gravity)
{
    theSettings().gravity = gravity;
    return this;
}

Quip *Quip::setGravity(int gravity, int offsetLeft, int offsetTop)
{
    theSettings().gravity = gravity;
    m_offsetLeft = offsetLeft;
    m_offsetTop = offsetTop;
    return this;
}

Quip *Quip::setPostion(QPointF position)
{
    theSettings().postition = position;
    return this;
}

QuipSettings &Quip::theSettings()
{
    if (!m_settings)
        m_settings = std::make_unique<QuipSettings>(QuipSettings::getSharedSettings());
    return *m_settings;
}

QPointF Quip::boxCenter(int gravity, QPointF position, int offsetLeft, int offsetTop, QSizeF viewSize,
                        int orientation)
{
    const qreal W = viewSize.width(), H = viewSize.height();
    const qreal oL = offsetLeft, oT = offsetTop, px = position.x(), py = position.y();
    // Turned, the user's top edge lies along a side of the portrait window: top and bottom are
    // measured along the window's x axis and the left offset runs along its y axis.
    if (orientation == KVCurInterfaceOrientation::LandscapeLeft) {
        switch (gravity) {
        case QuipGravityTop:
            return {kEdgeGap + oT, H / 2 - oL};
        case QuipGravityBottom:
            return {W - kEdgeGap + oT, H / 2 - oL};
        case QuipGravityCenter:
            return {W / 2 + oT, H / 2 - oL};
        default:
            return {py + oT, H - px - oL};
        }
    }
    if (orientation == KVCurInterfaceOrientation::LandscapeRight) {
        switch (gravity) {
        case QuipGravityTop:
            return {W - kEdgeGap - oT, H / 2 + oL};
        case QuipGravityBottom:
            return {kEdgeGap - oT, H / 2 + oL};
        case QuipGravityCenter:
            return {W / 2 - oT, H / 2 + oL};
        default:
            return {W - py - oT, px + oL};
        }
    }
    switch (gravity) {
    case QuipGravityTop:
        return {W / 2 + oL, kEdgeGap + oT};
    case QuipGravityBottom:
        return {W / 2 + oL, H - kEdgeGap + oT};
    case QuipGravityCenter:
        return {W / 2 + oL, H / 2 + oT};
    default:
        return {px + oL, py + oT};
    }
}

void Quip::show(QWidget *view)
{
    const QuipSettings &settings = m_settings ? *m_settings : QuipSettings::getSharedSettings();
    // A window whose coordinates did not turn with a landscape interface is still taller than
    // wide; the box turns in it. The app's own window turns its coordinates with the interface,
    // and there the unturned placement already is the user's.
    const int recorded = KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().cur();
    const bool unturnedWindow = view && view->isWindow() && view->height() > view->width();
    const int orientation = unturnedWindow && KVCurInterfaceOrientation::isLandscape(recorded) ? recorded : 0;
    const QSizeF viewSize = view ? QSizeF(view->size()) : QSizeF(0, 0);

    // The timers hold the toast; when the view goes, its box and the timers go with it.
    const QObject *context = view ? static_cast<QObject *>(view) : QCoreApplication::instance();
    auto self = shared_from_this();
    afterDelay(settings.duration, context, [self] { self->hideToast(); });
    if (!view)
        return;

    m_view = new QuipBox(m_text, view);
    const int turn = orientation == KVCurInterfaceOrientation::LandscapeLeft    ? -90
                     : orientation == KVCurInterfaceOrientation::LandscapeRight ? 90
                                                                                : 0;
    m_view->place(
        boxCenter(settings.gravity, settings.postition, m_offsetLeft, m_offsetTop, viewSize, orientation),
        turn);
    QObject::connect(m_view, &QuipBox::touchedDown, m_view, [self] { self->hideToast(); });
    m_view->show();
    m_view->raise();
}

void Quip::show()
{
    show(Window::windows().value(0));
}

void Quip::hideToast()
{
    if (!m_view)
        return;
    m_view->fade();
    auto self = shared_from_this();
    afterDelay(removalDelayMs, m_view, [self] { self->removeToast(); });
}

void Quip::removeToast()
{
    delete m_view; // a box already removed is a null pointer here
}
