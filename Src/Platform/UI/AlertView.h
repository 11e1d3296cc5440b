#pragma once
// A modal alert: title, message, buttons by index (the cancel button first when there is one), a tag,
// an optional text field (plain, secure, or login and password) and a delegate. A tap on a button
// tells the delegate clicked, will-dismiss and did-dismiss, in that order. An alert without an
// owner is destroyed once dismissed; one with an owner can be shown again.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AlertView;
class TextField;

class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView *, int) {}
    virtual void willDismissWithButtonIndex(AlertView *, int) {}
    virtual void didDismissWithButtonIndex(AlertView *, int) {}
    // After the alert is on screen (its text field has the focus by then).
    virtual void didPresentAlertView(AlertView *) {}
};

class AlertView : public QObject
{
    Q_OBJECT
public:
    enum Style : int { Default = 0, SecureTextInput = 1, PlainTextInput = 2, LoginAndPasswordInput = 3 };

    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {},
              QObject *parent = nullptr);
    ~AlertView() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }
    AlertViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate *delegate) { m_delegate = delegate; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    Style alertViewStyle() const { return m_style; }
    void setAlertViewStyle(Style style);
    // The text fields of the input styles (0, and 1 for the password of the login style); null else.
    TextField *textFieldAtIndex(int index) const;

    int addButtonWithTitle(const QString &title);
    int numberOfButtons() const { return m_buttons.size(); }
    QString buttonTitleAtIndex(int index) const { return m_buttons.value(index); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int firstOtherButtonIndex() const;

    void show();
    bool isVisible() const { return m_panel; }
    // As if the button had been tapped, but without the clicked call.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // Taps the button: the delegate's clicked, will-dismiss and did-dismiss calls.
    void clickButton(int index);

    // The alerts on screen, the one on top last.
    static QList<AlertView *> visibleAlerts();
    // The panel on screen (null while hidden).
    QWidget *panel() const { return m_panel; }

signals:
    void dismissed(int buttonIndex);

private:
    void dismiss(int index, bool clicked);
    QWidget *buildPanel();

    QString m_title;
    QString m_message;
    AlertViewDelegate *m_delegate;
    QStringList m_buttons;
    int m_cancelIndex = -1;
    int m_tag = 0;
    Style m_style = Default;
    QList<TextField *> m_fields;
    QPointer<QWidget> m_panel;
};
