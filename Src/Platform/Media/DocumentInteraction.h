#pragma once
// Offers a local file to another application: an "open in" menu listing the desktop's default
// handler (only when some application takes the file's type) and the applications registered for
// the type (XDG desktop entries and MIME associations, the default first). The chosen application
// is started with the file as its argument, directly and never through a shell; the file itself is
// never run: a file that is executable, or of a type the default handler would run (programs,
// scripts, desktop launchers), is offered to applications only, not to the default handler. The
// delegate hears that the menu went away and, after it, that the file was handed to an application.
#include "Platform/UI/ActionSheet.h"

#include <QWidget>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class BarButtonItem;
class DocumentInteraction;

class DocumentInteractionDelegate
{
public:
    virtual ~DocumentInteractionDelegate() = default;
    virtual void didDismissOpenInMenu(DocumentInteraction *) {}
    virtual void didEndSendingToApplication(DocumentInteraction *, const QString & /*application*/) {}
};

class DocumentInteraction : public QObject, private ActionSheetDelegate
{
    Q_OBJECT
public:
    struct Application
    {
        QString name;
        QString program;         // the resolved executable
        QStringList arguments;   // with the file already in place
    };

    explicit DocumentInteraction(const QString &path, QObject *parent = nullptr);
    ~DocumentInteraction() override;

    QString path() const { return m_path; }
    DocumentInteractionDelegate *delegate() const { return m_delegate; }
    void setDelegate(DocumentInteractionDelegate *delegate) { m_delegate = delegate; }

    // Whether the desktop's default handler may open the file: some application takes its type and
    // the handler would not run the file.
    bool offersDefaultHandler() const;
    // The applications registered for the file's type, the default one first.
    QList<Application> applications() const;

    // Shows the menu; false, showing nothing, when no application can take the file.
    bool presentOpenInMenuFromRect(const QRect &rect, QWidget *view, bool animated);
    bool presentOpenInMenuFromBarButtonItem(BarButtonItem *item, bool animated);
    void dismissMenu(bool animated);

    // The title of the menu entry of the default handler.
    static QString defaultHandlerTitle() { return QStringLiteral("用默认程序打开"); }

    // Starts a program with its arguments; an empty program means the desktop's default handler
    // for the URL in arguments[0]. Tests replace it so nothing is started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void setLauncher(Launcher launcher);

private:
    bool offersDefaultHandler(const QList<Application> &applications) const;
    bool prepareMenu();
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override;
    void didDismissWithButtonIndex(ActionSheet *sheet, int index) override;

    QString m_path;
    DocumentInteractionDelegate *m_delegate = nullptr;
    QPointer<ActionSheet> m_sheet;
    QList<Application> m_offered;
    bool m_defaultOffered = false;
    int m_chosen = -1;
};
