/*
 * Builds a grid of picture buttons inside a scroll view and reports taps on them. Creating the
 * cells reads the layout values from the data source, places one cell per index with its first
 * picture, and sets the content size. This succeeds only once per grid, so the data source has to
 * be set beforehand. A cell's index is kept as its view tag, which the click handler reads back
 * for the delegate.
 */
#include "Kit/UI/jUIPictureThumbView.h"

#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"

#include <QPainter>

jUIPictureThumbItemView::jUIPictureThumbItemView(const QRect &frame, QWidget *parent)
    : Button(Custom, parent)
    , m_thumbView(new ImageView(this))
    , m_spinner(new ActivityIndicatorView(ActivityIndicatorView::Gray, this))
{
    View::setFrame(this, frame);
    m_thumbView->setContentMode(ImageView::Center);
    // The picture covers the whole button, so mouse events pass through it for a tap to count as a
    // click on the cell.
    m_thumbView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    View::setFrame(m_thumbView, View::bounds(this));
    View::setCenter(m_spinner, QPointF(width() / 2.0, height() / 2.0));
    m_spinner->startAnimating();
}

void jUIPictureThumbItemView::startAnimating()
{
    m_spinner->startAnimating();
}

void jUIPictureThumbItemView::stopAnimation()
{
    m_spinner->stopAnimating();
}

void jUIPictureThumbItemView::resizeEvent(QResizeEvent *event)
{
    Button::resizeEvent(event);
    View::setFrame(m_thumbView, View::bounds(this));
    View::setCenter(m_spinner, QPointF(width() / 2.0, height() / 2.0));
}

// The base class's painting is not called: the cell itself draws just a white fill and a frame,
// and its child views appear above them.
void jUIPictureThumbItemView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Qt::gray, borderWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the 3-pixel frame is inset by 1.5 on each side. Without
    // that, the outer half of the line would be clipped.
    painter.drawRect(QRectF(rect()).adjusted(borderWidth / 2.0, borderWidth / 2.0, -borderWidth / 2.0,
                                             -borderWidth / 2.0));
}

jUIPictureThumbView::jUIPictureThumbView(const QRect &frame, QWidget *parent)
    : ScrollView(parent)
{
    View::setFrame(this, frame);
}

// The same object is stored twice: the typed pointer here serves cell taps, and the base class
// receives it as its scroll delegate.
void jUIPictureThumbView::setDelegate(jUIPictureThumbDelegate *delegate)
{
    m_thumbDelegate = delegate;
    ScrollView::setDelegate(delegate);
}

void jUIPictureThumbView::getInfosFromDataSource()
{
    // Without a data source the defaults stand.
    jUIPictureThumbDataSource fallback;
    jUIPictureThumbDataSource *source = m_dataSource ? m_dataSource : &fallback;
    m_paddingLeft = source->paddingLeft(this);
    m_paddingRight = source->paddingRight(this);
    m_paddingTop = source->paddingTop(this);
    m_paddingBottom = source->paddingBottom(this);
    m_paddingBetweenItems = source->paddingBetweenItems(this);
    // Kept at 1 or more because the row and column sums divide by it.
    m_numberOfPerLine = qMax(1, source->numberOfThumbsPerLine(this));
    m_thumbWidth = source->thumbWidth(this);
    m_thumbHeight = source->thumbHeight(this);
}

bool jUIPictureThumbView::createThumbs(int count)
{
    if (count < 1 || m_isInsertSlots)
        return false;
    getInfosFromDataSource();
    const int perLine = m_numberOfPerLine;
    // Rounds up, so a partly filled last row counts: 13 cells at 6 per line give (13 + 5) / 6 = 3
    // rows.
    const int rows = (count + perLine - 1) / perLine;
    for (int index = 0; index < count; ++index) {
        const int row = index / perLine;
        const int column = index % perLine;
        // With the default values, index 7 falls in row 1, column 1, and its frame starts at 15 +
        // 115 = 130 both across and down.
        const QRect frame(m_paddingLeft + (m_thumbWidth + m_paddingBetweenItems) * column,
                          m_paddingTop + (m_thumbHeight + m_paddingBetweenItems) * row, m_thumbWidth, m_thumbHeight);
        auto *cell = new jUIPictureThumbItemView(frame, this);
        View::setTag(cell, index);
        View::setBackgroundColor(cell, Qt::white);
        connect(cell, &Button::clicked, this, [this, cell] { thumbClick(cell); });
        if (m_dataSource) {
            const QPixmap first = m_dataSource->willBeLoadedIndex(this, index);
            if (!first.isNull())
                cell->thumbView()->setImage(first);
        }
        setSubviewFrame(cell, frame);
        cell->show();
        m_thumbs << cell;
    }
    // Gaps lie only between cells, hence one fewer than the cells. With the defaults, 13 cells
    // need 15 + 600 + 15 + 75 = 705 across and 15 + 300 + 30 + 15 = 360 down.
    setContentSize(QSize(m_paddingLeft + m_thumbWidth * perLine + m_paddingRight + m_paddingBetweenItems * (perLine - 1),
                         m_paddingTop + m_thumbHeight * rows + m_paddingBetweenItems * (rows - 1) + m_paddingBottom));
    m_isInsertSlots = true;
    return true;
}

void jUIPictureThumbView::thumbClick(jUIPictureThumbItemView *cell)
{
    if (m_thumbDelegate)
        m_thumbDelegate->thumbClick(this, View::tag(cell));
}
