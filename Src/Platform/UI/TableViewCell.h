#pragma once
// One row of a table: a content view (screens add their own subviews to it), a main label, a detail
// label and an image in the platform's four styles, an accessory, a selection look, and the delete
// controls of editing.
#include "Platform/UI/Button.h"

#include <QPointer>
#include <QWidget>

class ImageView;
class Label;

class TableViewCell : public QWidget
{
    Q_OBJECT
public:
    enum Style : int {
        Default = 0,  // one line of text
        Value1 = 1,   // text on the left, detail on the right
        Value2 = 2,   // small blue text on the left, detail beside it
        Subtitle = 3, // text with a detail line below
    };
    enum Accessory : int {
        AccessoryNone = 0,
        DisclosureIndicator = 1,
        DetailDisclosureButton = 2,
        Checkmark = 3
    };
    enum SelectionStyle : int { SelectionNone = 0, SelectionBlue = 1, SelectionGray = 2 };
    // Where a grouped table's cell sits in its group (drawn with rounded ends).
    enum GroupPosition : int { NotGrouped = 0, Single = 1, Top = 2, Middle = 3, Bottom = 4 };

    explicit TableViewCell(Style style = Default, const QString &reuseIdentifier = QString(),
                           QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }
    // The labels and the image stand above the content view, so emptying it leaves them in place.
    Label *textLabel() const { return m_textLabel; }
    // Present in every style; shown only in the styles that have a detail.
    Label *detailTextLabel() const { return m_detailLabel; }
    ImageView *imageView() const { return m_imageView; }
    QWidget *contentView() const { return m_contentView; }

    Accessory accessoryType() const { return m_accessory; }
    void setAccessoryType(Accessory accessory);
    // A view in place of the accessory (owned by the cell).
    QWidget *accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget *view);
    // The view that shows the accessory now: the accessory view, the drawn chevron or check mark,
    // or the detail button; null for none.
    QWidget *accessoryWidget() const { return m_accessoryWidget; }
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    // Shown behind the content while selected (owned by the cell).
    QWidget *selectedBackgroundView() const { return m_selectedBackground; }
    void setSelectedBackgroundView(QWidget *view);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, bool animated = false);
    bool isEditing() const { return m_editing; }

    // The table's side.
    void setEditing(bool editing, bool canDelete);
    void setShowsDeleteConfirmation(bool shows, const QString &title = QString());
    bool showsDeleteConfirmation() const { return m_confirmButton; }
    void setGroupPosition(GroupPosition position);
    void setSeparatorColor(const QColor &color);
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();

signals:
    void accessoryButtonTapped();
    void editingControlTapped();
    void deleteConfirmed();

protected:
    virtual void layoutSubviews();
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildAccessory();
    QPainterPath backgroundShape() const;

    Style m_style;
    QString m_reuseIdentifier;
    QWidget *m_contentView;
    Label *m_textLabel;
    Label *m_detailLabel;
    ImageView *m_imageView;
    Accessory m_accessory = AccessoryNone;
    QPointer<QWidget> m_accessoryView;
    QPointer<QWidget> m_accessoryWidget; // the view that shows the accessory now
    QPointer<QWidget> m_selectedBackground;
    QPointer<Button> m_editingControl;
    QPointer<Button> m_confirmButton;
    SelectionStyle m_selectionStyle = SelectionBlue;
    QColor m_background{Qt::white};
    QColor m_separator{224, 224, 224};
    GroupPosition m_group = NotGrouped;
    bool m_selected = false;
    bool m_editing = false;
};
