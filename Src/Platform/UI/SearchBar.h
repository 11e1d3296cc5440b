#pragma once
// A search field in a bar (320x44 points) with a cancel button while searching. The return key is
// the search button. Taking the focus begins editing.
#include <QPixmap>
#include <QWidget>

class Button;
class SearchBar;
class TextField;

class SearchBarDelegate
{
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar *) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar *) {}
    virtual void searchBarTextDidEndEditing(SearchBar *) {}
    virtual void searchBarTextDidChange(SearchBar *, const QString &) {}
    virtual void searchBarSearchButtonClicked(SearchBar *) {}
    virtual void searchBarCancelButtonClicked(SearchBar *) {}
};

class SearchBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 44;

    explicit SearchBar(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setPlaceholder(const QString &placeholder);
    SearchBarDelegate *delegate() const { return m_delegate; }
    void setDelegate(SearchBarDelegate *delegate) { m_delegate = delegate; }
    // The bar's field. A delegate set on it answers the return key instead of the bar's delegate.
    TextField *textField() const { return m_field; }
    bool showsCancelButton() const;
    void setShowsCancelButton(bool shows, bool animated = false);
    void setBackgroundImage(const QPixmap &image);
    void setTintColor(const QColor &color);

signals:
    void editingBegan();
    void editingEnded();
    void textChanged(const QString &text);
    void searchPressed();
    void cancelPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TextField *m_field;
    Button *m_cancel;
    SearchBarDelegate *m_delegate = nullptr;
    QPixmap m_background;
    QColor m_tint{110, 132, 162};
};
