#pragma once
// A one-line text field: secure entry, return-key types, a clear button, a delegate that answers the
// return key, and the keyboard notifications when it starts and ends editing.
#include <QLineEdit>

class TextField;

class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldReturn(TextField *) { return true; }
    virtual void textFieldDidBeginEditing(TextField *) {}
    virtual void textFieldDidEndEditing(TextField *) {}
};

class TextField : public QLineEdit
{
    Q_OBJECT
public:
    enum ReturnKeyType : int {
        ReturnDefault = 0,
        ReturnGo = 1,
        ReturnJoin = 3,
        ReturnNext = 4,
        ReturnSearch = 6,
        ReturnSend = 7,
        ReturnDone = 9,
    };
    enum ClearButtonMode : int {
        ClearNever = 0,
        ClearWhileEditing = 1,
        ClearUnlessEditing = 2,
        ClearAlways = 3
    };
    enum BorderStyle : int { BorderNone = 0, BorderLine = 1, BorderBezel = 2, BorderRoundedRect = 3 };

    explicit TextField(QWidget *parent = nullptr);

    // The text; an empty field answers "", never a null string.
    QString text() const;
    void setText(const QString &text) { QLineEdit::setText(text); }

    bool isSecureTextEntry() const { return echoMode() == Password; }
    void setSecureTextEntry(bool secure);
    ReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKey = type; }
    ClearButtonMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(ClearButtonMode mode);
    void setBorderStyle(BorderStyle style);
    void setTextColor(const QColor &color);

    TextFieldDelegate *delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate *delegate) { m_delegate = delegate; }

    // Takes the keyboard focus; gives it up (the keyboard hides when no other field takes it).
    void becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const { return hasFocus(); }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TextFieldDelegate *m_delegate = nullptr;
    ReturnKeyType m_returnKey = ReturnDefault;
    ClearButtonMode m_clearMode = ClearNever;
};
