#pragma once
// A choice of actions: a title and buttons (the destructive one first, then the others, the cancel
// button last). On a phone it rises from the bottom of the window; on a tablet it stands by the
// view or item it is shown from. A tap outside counts as the cancel button.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

class ActionSheet;
class BarButtonItem;

class ActionSheetDelegate
{
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet *, int) {}
    virtual void willDismissWithButtonIndex(ActionSheet *, int) {}
    virtual void didDismissWithButtonIndex(ActionSheet *, int) {}
};

class ActionSheet : public QObject
{
    Q_OBJECT
public:
    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {},
                QObject *parent = nullptr);
    ~ActionSheet() override;

    QString title() const { return m_title; }
    ActionSheetDelegate *delegate() const { return m_delegate; }
    void setDelegate(ActionSheetDelegate *delegate) { m_delegate = delegate; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Added buttons go before the cancel button.
    int addButtonWithTitle(const QString &title);
    int numberOfButtons() const { return m_buttons.size(); }
    QString buttonTitleAtIndex(int index) const { return m_buttons.value(index); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int destructiveButtonIndex() const { return m_destructiveIndex; }

    void showInView(QWidget *view);
    void showFromBarButtonItem(BarButtonItem *item, bool animated = true);
    void showFromRect(const QRect &rect, QWidget *view, bool animated = true);
    bool isVisible() const { return m_panel; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    void clickButton(int index);
    QWidget *panel() const { return m_panel; }

signals:
    void dismissed(int buttonIndex);

private:
    // On a tablet the sheet is centred in a view it is shown in, or stands by a rectangle or item.
    void show(QWidget *window, const QRect &anchorInWindow, bool centred);
    void dismiss(int index, bool clicked);

    QString m_title;
    ActionSheetDelegate *m_delegate;
    QStringList m_buttons;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    int m_tag = 0;
    QPointer<QWidget> m_panel;
};
