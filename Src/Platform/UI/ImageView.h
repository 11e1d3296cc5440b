#pragma once
// Shows one image, stretched, fitted or centred. Touches pass through unless enabled.
#include <QPixmap>
#include <QWidget>

class ImageView : public QWidget
{
    Q_OBJECT
public:
    enum ContentMode : int { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

    explicit ImageView(QWidget *parent = nullptr);
    explicit ImageView(const QPixmap &image, QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    ContentMode contentMode() const { return m_mode; }
    void setContentMode(ContentMode mode);
    void setUserInteractionEnabled(bool enabled);
    // Resizes the view to its image, keeping its origin.
    void sizeToFit();

    // Where the image lands in a rectangle for a mode.
    static QRectF imageRect(QSizeF image, const QRectF &area, ContentMode mode);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_image;
    ContentMode m_mode = ScaleToFill;
};
