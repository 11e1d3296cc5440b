#pragma once
// A button with a title, an image and a background image for each state (normal, highlighted while
// pressed, disabled, selected); a state without its own falls back to normal. clicked() is the
// touch-up inside; touchDown() fires as the press begins.
#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPixmap>

class Button : public QAbstractButton
{
    Q_OBJECT
public:
    enum Type : int {
        Custom = 0,      // draws only what it is given
        RoundedRect = 1, // a white rounded button with a blue title
    };
    enum State : int { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

    explicit Button(Type type = Custom, QWidget *parent = nullptr);
    explicit Button(QWidget *parent)
        : Button(Custom, parent)
    {}

    void setTitle(const QString &title, State state = Normal);
    QString title(State state = Normal) const;
    QString currentTitle() const;
    void setTitleColor(const QColor &color, State state = Normal);
    void setImage(const QPixmap &image, State state = Normal);
    QPixmap image(State state = Normal) const;
    void setBackgroundImage(const QPixmap &image, State state = Normal);
    QPixmap backgroundImage(State state = Normal) const;
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    State currentState() const;

    QSize sizeHint() const override;

signals:
    void touchDown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    template <typename T> T forState(const QHash<int, T> &values) const;

    Type m_type;
    QHash<int, QString> m_titles;
    QHash<int, QColor> m_titleColors;
    QHash<int, QPixmap> m_images;
    QHash<int, QPixmap> m_backgrounds;
    bool m_selected = false;
};
