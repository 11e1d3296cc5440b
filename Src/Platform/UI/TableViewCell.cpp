/*
 * Builds a table row, lays out its parts and paints its background. The setters store a value,
 * then call layoutSubviews when room has to be shared out anew, or update when only the painting
 * changes. The accessory, the editing control and the delete button are child widgets held in
 * QPointers, so one that has been destroyed reads as null. Clicks on the cell's own buttons leave
 * it as its signals. layoutSubviews takes room from both ends for these widgets and splits the
 * rest by style.
 */
#include "Platform/UI/TableViewCell.h"

#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int margin = 10;
constexpr int accessoryWidth = 20;
constexpr int editingIndent = 38;

// The disclosure chevron and the check mark, drawn; the detail-disclosure accessory is a button.
class AccessoryGlyph : public QWidget
{
public:
    explicit AccessoryGlyph(TableViewCell::Accessory kind)
        : m_kind(kind)
    {
        // Mouse events pass through the glyph, so a tap on it reaches the cell.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(accessoryWidth, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        if (m_kind == TableViewCell::DisclosureIndicator) {
            painter.setPen(QPen(QColor(140, 140, 140), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF{c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)});
        } else {
            // rebuildAccessory makes glyphs for the chevron and the check mark alone, so this
            // branch means Checkmark; another kind would need a branch of its own.
            painter.setPen(QPen(QColor(50, 79, 133), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF{c + QPointF(-6, 0), c + QPointF(-2, 5), c + QPointF(6, -6)});
        }
    }

private:
    TableViewCell::Accessory m_kind;
};

// A button rather than a glyph, because it has to take taps itself; rebuildAccessory connects it
// to accessoryButtonTapped.
class DetailDisclosure : public Button
{
public:
    DetailDisclosure()
        : Button(Custom)
    {
        resize(29, 31);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(QRectF(rect()).center() - QPointF(11, 11), QSizeF(22, 22));
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(isDown() ? QColor(20, 70, 160) : QColor(36, 112, 216));
        painter.drawEllipse(circle);
        const QPointF c = circle.center();
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{c + QPointF(-2, -5), c + QPointF(3, 0), c + QPointF(-2, 5)});
    }
};

class EditingControl : public Button
{
public:
    EditingControl()
        : Button(Custom)
    {
        // The width equals the indent that layoutSubviews gives the content; the height is a start
        // value that layoutSubviews replaces with the cell's.
        resize(editingIndent, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(220, 40, 40));
        painter.drawEllipse(c, 10, 10);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
    }
};
} // namespace

// The content view is created before the labels and the image, and later siblings stack higher, so
// they lie above it. The style is fixed from here on: fonts, colours and alignment are set once,
// and layoutSubviews reads m_style for the positions.
TableViewCell::TableViewCell(Style style, const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new QWidget(this))
    , m_textLabel(new Label(this))
    , m_detailLabel(new Label(this))
    , m_imageView(new ImageView(this))
{
    resize(320, 44);
    m_textLabel->setFont(View::boldSystemFont(style == Value2 ? 12 : 17));
    if (style == Value2)
        m_textLabel->setTextColor(QColor(82, 102, 145));
    m_detailLabel->setFont(View::systemFont(style == Subtitle ? 14 : (style == Value2 ? 15 : 17)));
    m_detailLabel->setTextColor(style == Value1 ? QColor(56, 84, 135) : QColor(128, 128, 128));
    if (style == Value1)
        m_detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (style == Value2)
        m_textLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (Label *label : {m_textLabel, m_detailLabel})
        label->setHighlightedTextColor(Qt::white);
    m_detailLabel->setVisible(style != Default);
    m_imageView->setContentMode(ImageView::Center);
}

void TableViewCell::setAccessoryType(Accessory accessory)
{
    m_accessory = accessory;
    rebuildAccessory();
}

void TableViewCell::setAccessoryView(QWidget *view)
{
    // Setting the same view again must stop here, or the delete below would destroy the view about
    // to be shown.
    if (m_accessoryView == view)
        return;
    // If the old view is the accessory on show, m_accessoryWidget points to it too. Both QPointers
    // turn null with the delete, so rebuildAccessory does not dispose of it twice.
    delete m_accessoryView;
    m_accessoryView = view;
    rebuildAccessory();
}

// An accessory view wins over the accessory type. The type is kept meanwhile, so taking the view
// away brings the type's own widget back.
void TableViewCell::rebuildAccessory()
{
    // Only widgets made here are disposed of; setAccessoryView deletes the accessory view. The
    // deletion is deferred because the detail button may be the sender of the click whose handler
    // changes the accessory.
    if (m_accessoryWidget && m_accessoryWidget != m_accessoryView)
        m_accessoryWidget->deleteLater();
    m_accessoryWidget = nullptr;
    if (m_accessoryView) {
        m_accessoryWidget = m_accessoryView;
    } else if (m_accessory == DetailDisclosureButton) {
        auto *button = new DetailDisclosure;
        button->setObjectName(QStringLiteral("KVDetailDisclosure"));
        connect(button, &QAbstractButton::clicked, this, &TableViewCell::accessoryButtonTapped);
        m_accessoryWidget = button;
    } else if (m_accessory != AccessoryNone) {
        m_accessoryWidget = new AccessoryGlyph(m_accessory);
    }
    if (m_accessoryWidget) {
        m_accessoryWidget->setParent(this);
        m_accessoryWidget->show();
    }
    layoutSubviews();
}

void TableViewCell::setSelectedBackgroundView(QWidget *view)
{
    if (m_selectedBackground == view)
        return;
    delete m_selectedBackground;
    m_selectedBackground = view;
    if (view) {
        view->setParent(this);
        // The view spans the whole cell, so it must not catch taps, and it goes below the labels
        // and the content view.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->lower();
        view->setVisible(m_selected);
    }
    layoutSubviews();
}

void TableViewCell::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

// State and look are separate: with SelectionNone the cell still answers true from isSelected(),
// but nothing is highlighted.
void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    const bool highlighted = selected && m_selectionStyle != SelectionNone;
    if (m_selectedBackground)
        m_selectedBackground->setVisible(highlighted);
    m_textLabel->setHighlighted(highlighted);
    m_detailLabel->setHighlighted(highlighted);
    update();
}

// Repeated calls keep an existing control. A row that cannot be deleted still enters the editing
// state, but has no control and therefore no indent.
void TableViewCell::setEditing(bool editing, bool canDelete)
{
    m_editing = editing;
    if (editing && canDelete && !m_editingControl) {
        auto *control = new EditingControl;
        control->setObjectName(QStringLiteral("KVEditingControl"));
        control->setParent(this);
        connect(control, &QAbstractButton::clicked, this, &TableViewCell::editingControlTapped);
        control->show();
        m_editingControl = control;
    } else if ((!editing || !canDelete) && m_editingControl) {
        m_editingControl->deleteLater();
        m_editingControl = nullptr;
    }
    if (!editing)
        setShowsDeleteConfirmation(false);
    layoutSubviews();
}

// While a delete button is showing, another call with true leaves it alone, so a new title takes
// effect only after the button has been removed.
void TableViewCell::setShowsDeleteConfirmation(bool shows, const QString &title)
{
    if (shows && !m_confirmButton) {
        auto *button = new Button(Button::Custom, this);
        button->setObjectName(QStringLiteral("KVDeleteConfirmation"));
        button->setTitle(title.isEmpty() ? QStringLiteral("删除") : title);
        button->setAccessibleName(button->currentTitle());
        View::setBackgroundColor(button, QColor(204, 30, 30));
        // At least 64 wide: a hint of 40 gives 52 and is raised to 64, while a hint of 70 gives
        // 82.
        button->resize(qMax(64, button->sizeHint().width() + 12), 30);
        connect(button, &QAbstractButton::clicked, this, &TableViewCell::deleteConfirmed);
        button->show();
        m_confirmButton = button;
    } else if (!shows && m_confirmButton) {
        // Deletion waits for the event loop, so the button is hidden now; clearing the pointer
        // lets layoutSubviews give its room back at once.
        m_confirmButton->hide();
        m_confirmButton->deleteLater(); // it may be the button being tapped
        m_confirmButton = nullptr;
    }
    layoutSubviews();
}

void TableViewCell::setGroupPosition(GroupPosition position)
{
    m_group = position;
    update();
}

void TableViewCell::setSeparatorColor(const QColor &color)
{
    m_separator = color;
    update();
}

// Resets the selection and the delete button only. Text, image, accessory and editing state stay
// as the previous row left them, so whoever reuses the cell has to set them.
void TableViewCell::prepareForReuse()
{
    setSelected(false);
    setShowsDeleteConfirmation(false);
}

void TableViewCell::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

// Works inwards from both ends. In a 320 by 44 cell with a chevron, right becomes 290, the glyph
// goes to (290, 12) and the text runs from 10 to 290. With no accessory right stays 320 and the
// text ends at 310.
void TableViewCell::layoutSubviews()
{
    const int indent = m_editing && m_editingControl ? editingIndent : 0;
    int right = width();
    // The delete button and the accessory share the right end, and the button wins.
    if (m_confirmButton) {
        right -= m_confirmButton->width() + margin;
        m_confirmButton->move(right, (height() - m_confirmButton->height()) / 2);
    } else if (m_accessoryWidget && !m_editing) {
        right -= m_accessoryWidget->width() + margin;
        m_accessoryWidget->move(right, (height() - m_accessoryWidget->height()) / 2);
    }
    if (m_accessoryWidget)
        m_accessoryWidget->setVisible(!m_confirmButton && !m_editing);
    if (m_editingControl)
        m_editingControl->setGeometry(0, 0, editingIndent, height());
    m_contentView->setGeometry(indent, 0, qMax(0, right - indent), height());
    if (m_selectedBackground)
        m_selectedBackground->setGeometry(rect());

    int x = indent + margin;
    if (!m_imageView->image().isNull()) {
        // The logical size, so an image with a device pixel ratio of 2 takes half its pixel width.
        // A 30 by 30 image in a 44 high cell sits at (10, 7) and moves the text to x = 50.
        const QSizeF size = m_imageView->image().deviceIndependentSize();
        m_imageView->setGeometry(x, (height() - int(size.height())) / 2, int(size.width()),
                                 int(size.height()));
        m_imageView->show();
        x += int(size.width()) + margin;
    } else {
        m_imageView->hide();
    }
    const int textRight = right - (m_accessoryWidget || m_confirmButton ? 0 : margin);
    const int width = qMax(0, textRight - x);
    switch (m_style) {
    case Default:
        m_textLabel->setGeometry(x, 0, width, height());
        break;
    case Subtitle: {
        // With heights of 21 and 17 in a 44 high cell, top is 3 and the detail starts at 24. With
        // an empty detail, top is 11.
        const int textHeight = m_textLabel->textSize().height();
        // Without a detail the text stands in the middle, as in the other styles.
        const int detailHeight = m_detailLabel->text().isEmpty() ? 0 : m_detailLabel->textSize().height();
        const int top = (height() - textHeight - detailHeight) / 2;
        m_textLabel->setGeometry(x, top, width, textHeight);
        m_detailLabel->setGeometry(x, top + textHeight, width, detailHeight);
        break;
    }
    case Value1: {
        // The text is served first and the detail gets what is left. With x = 10, 300 free and a
        // text 100 wide, the detail starts at 120 and is 190 wide.
        const int textWidth = qMin(width, m_textLabel->textSize().width());
        m_textLabel->setGeometry(x, 0, textWidth, height());
        m_detailLabel->setGeometry(x + textWidth + margin, 0, qMax(0, width - textWidth - margin), height());
        break;
    }
    case Value2: {
        // A fixed text column lines the details up from row to row: with x = 10 they start at 83.
        // In a narrow cell the column shrinks and the detail gets 0.
        const int labelWidth = qMin(width, 67);
        m_textLabel->setGeometry(x, 0, labelWidth, height());
        m_detailLabel->setGeometry(x + labelWidth + 6, 0, qMax(0, width - labelWidth - 6), height());
        break;
    }
    }
}

QPainterPath TableViewCell::backgroundShape() const
{
    QPainterPath path;
    // Half a pixel in on each side puts a one pixel outline on pixel centres, so it stays sharp
    // and inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = 9;
    switch (m_group) {
    case NotGrouped:
    case Middle:
        path.addRect(area);
        break;
    case Single:
        path.addRoundedRect(area, r, r);
        break;
    case Top: {
        path.addRoundedRect(area, r, r);
        // Uniting with a plain rectangle over the lower half squares the bottom corners, so the
        // cell meets the one below without gaps. In a 320 by 44 cell the rectangle starts at y =
        // 22.
        QPainterPath lower;
        lower.addRect(area.adjusted(0, area.height() / 2, 0, 0));
        path = path.united(lower);
        break;
    }
    case Bottom: {
        path.addRoundedRect(area, r, r);
        QPainterPath upper;
        upper.addRect(area.adjusted(0, 0, 0, -area.height() / 2));
        path = path.united(upper);
        break;
    }
    }
    return path;
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_group != NotGrouped);
    const QPainterPath shape = backgroundShape();
    QColor fill = m_background;
    // A selected background view does the highlighting itself, so the fill then keeps the normal
    // colour.
    if (m_selected && !m_selectedBackground && m_selectionStyle != SelectionNone)
        fill = m_selectionStyle == SelectionGray ? QColor(190, 190, 190) : QColor(4, 110, 228);
    painter.fillPath(shape, fill);
    painter.setPen(m_separator);
    if (m_group == NotGrouped) {
        painter.drawLine(0, height() - 1, width(), height() - 1);
    } else {
        painter.setBrush(Qt::NoBrush);
        // Grouped cells are outlined in a fixed grey; the separator colour applies to ungrouped
        // cells only.
        painter.setPen(QColor(171, 171, 171));
        painter.drawPath(shape);
    }
}
