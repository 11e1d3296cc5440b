/*
 * Finds the desktop applications that can take a file, shows them in an action sheet and starts
 * the chosen one. The helpers read MIME association lists and desktop entries and turn an Exec
 * line into a program with its arguments. prepareMenu keeps the offered list, so that the title
 * picked later is looked up in the same list the sheet was built from. A choice takes two steps:
 * the click only records an index, and the dismissal tells the delegate first and then launches.
 * The launcher is shared by all instances.
 */
#include "Platform/Media/DocumentInteraction.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace {

// Types that the default handler would run rather than open.
const QStringList runnableTypes = {
    "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
    "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
    "application/x-msdownload", "application/x-perl", "application/x-python", "text/x-python",
    "application/x-ruby", "application/java-archive", "application/x-java-jnlp-file"};

// The program receives its arguments as a list, so blanks or quotes in a file name need no
// escaping. The result tells only whether the start or the hand-over succeeded, not what the
// application then did with the file.
bool defaultLaunch(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return !arguments.isEmpty() && QDesktopServices::openUrl(QUrl(arguments.first()));
    return QProcess::startDetached(program, arguments);
}

DocumentInteraction::Launcher &launcher()
{
    // A function-local static is built on first use, so it is ready even if setLauncher is called
    // during static initialisation.
    static DocumentInteraction::Launcher current = defaultLaunch;
    return current;
}

// The groups of a small INI-like file (desktop entries, MIME lists): group -> key -> value.
using KeyFile = QHash<QString, QHash<QString, QString>>;

KeyFile readKeyFile(const QString &path)
{
    // A file that is missing or cannot be opened gives an empty result, which callers treat like a
    // file without entries.
    KeyFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        // The first "=" splits the line, so "Exec=env A=b viewer" keeps "env A=b viewer" as its
        // value. Lines with no "=" or nothing before it are skipped, and a key repeated within a
        // group keeps its last value.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList splitList(const QString &value)
{
    // The lists usually end in a semicolon; skipping empty parts keeps "a.desktop;b.desktop;" at
    // two ids.
    return value.split(';', Qt::SkipEmptyParts);
}

// Splits an Exec value into words: blanks separate, double quotes group, and inside quotes a
// backslash escapes ", `, $ and \.
QStringList execWords(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: the line viewer "" "my file" gives three
    // words, the second of them empty.
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // The escaped character is taken as it is, so an escaped quote does not end the quoted
            // part. A backslash that ends the line has nothing to escape and stays as text.
            if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to end it, so it is added here; an unclosed quote ends
    // here too.
    if (inWord)
        words << word;
    return words;
}

// The program and arguments of an Exec line for one file; nullopt when the entry takes no file.
std::optional<DocumentInteraction::Application> applicationFor(const QString &exec, const QString &path)
{
    const QStringList words = execWords(exec);
    if (words.isEmpty())
        return std::nullopt;
    QStringList arguments;
    bool takesFile = false;
    for (const QString &word : words.mid(1)) {
        if (word == "%f" || word == "%F") {
            arguments << path;
            takesFile = true;
        } else if (word == "%u" || word == "%U") {
            arguments << QUrl::fromLocalFile(path).toString();
            takesFile = true;
        } else if (word == "%i" || word == "%c" || word == "%k") {
            // These codes stand for the entry's icon, name and location, which are not supplied;
            // the word is left out rather than passed on literally.
            continue;
        } else {
            arguments << QString(word).replace("%%", "%");
        }
    }
    // An entry whose program is not installed resolves to an empty path and is refused, so the
    // menu does not list it.
    const QString program = QStandardPaths::findExecutable(words.first());
    if (!takesFile || program.isEmpty())
        return std::nullopt;
    return DocumentInteraction::Application{{}, program, arguments};
}

QString localized(const QHash<QString, QString> &entry, const QString &key)
{
    // For the locale zh_CN and the key Name, this tries "Name[zh_CN]", then "Name[zh]", then plain
    // "Name". With none of them the result is empty, and applications() drops the entry.
    const QLocale locale;
    for (const QString &name : {QString("%1[%2]").arg(key, locale.name()),
                                QString("%1[%2]").arg(key, locale.name().section('_', 0, 0))}) {
        if (entry.contains(name))
            return entry.value(name);
    }
    return entry.value(key);
}

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QString findDesktopFile(const QString &id)
{
    // The first folder holding the id wins. The user's own folder is listed before the system's,
    // so a user's copy of an entry replaces the installed one.
    for (const QString &folder : applicationFolders()) {
        const QString path = QDir(folder).filePath(id);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// Desktop entry ids for the types, the user's defaults first, then the registered ones.
QStringList desktopIdsFor(const QStringList &types)
{
    // Two lists are kept so that a default named in a later folder still comes before an
    // association added in an earlier one.
    QStringList defaults;
    QStringList registered;
    QStringList lists = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    lists += applicationFolders();
    for (const QString &folder : lists) {
        const KeyFile mimeapps = readKeyFile(QDir(folder).filePath("mimeapps.list"));
        for (const QString &type : types) {
            defaults += splitList(mimeapps.value("Default Applications").value(type));
            registered += splitList(mimeapps.value("Added Associations").value(type));
        }
    }
    for (const QString &folder : applicationFolders()) {
        const KeyFile cache = readKeyFile(QDir(folder).filePath("mimeinfo.cache"));
        for (const QString &type : types)
            registered += splitList(cache.value("MIME Cache").value(type));
    }
    QStringList ids = defaults + registered;
    // The first occurrence stays: defaults A with registered B, A gives A, B.
    ids.removeDuplicates();
    return ids;
}

} // namespace

DocumentInteraction::DocumentInteraction(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(QFileInfo(path).absoluteFilePath())
{
}

DocumentInteraction::~DocumentInteraction()
{
    // The sheet is detached before it is deleted, so it cannot call back into an object that is
    // being destroyed. The QPointer is null if the sheet has already gone.
    if (m_sheet)
        m_sheet->setDelegate(nullptr);
    delete m_sheet;
}

void DocumentInteraction::setLauncher(Launcher launcher_)
{
    // An empty function restores the default launcher, so launcher() always holds something
    // callable.
    launcher() = launcher_ ? std::move(launcher_) : Launcher(defaultLaunch);
}

bool DocumentInteraction::offersDefaultHandler() const
{
    return offersDefaultHandler(applications());
}

bool DocumentInteraction::offersDefaultHandler(const QList<Application> &applications) const
{
    // The desktop's default handler is one of the applications registered for the type: with none,
    // the entry would open nothing.
    if (applications.isEmpty())
        return false;
    const QFileInfo info(m_path);
    // An execute permission is enough to refuse, whatever the type; the type check below covers
    // files without that permission.
    if (!info.isFile() || info.isExecutable())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString &runnable : runnableTypes) {
        // inherits() also matches types derived from a listed one, so the list need not name every
        // kind of script.
        if (type.inherits(runnable))
            return false;
    }
    return true;
}

QList<DocumentInteraction::Application> DocumentInteraction::applications() const
{
    QList<Application> found;
    if (!QFileInfo(m_path).isFile())
        return found;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(m_path);
    // The parent types follow the file's own, so a C source file is also offered to applications
    // registered for text/plain.
    const QStringList types = QStringList{type.name()} + type.allAncestors();
    QStringList names; // the menu tells the applications apart by name
    for (const QString &id : desktopIdsFor(types)) {
        // An id without a desktop file gives an empty path, then an empty entry, which fails the
        // Type test below.
        const QHash<QString, QString> entry = readKeyFile(findDesktopFile(id)).value("Desktop Entry");
        if (entry.value("Type") != "Application" || entry.value("Hidden") == "true" ||
            entry.value("NoDisplay") == "true")
            continue;
        std::optional<Application> application = applicationFor(entry.value("Exec"), m_path);
        // Canonical paths resolve symbolic links, so an entry whose program is the file itself is
        // recognised under another name and left out.
        if (!application || QFileInfo(application->program).canonicalFilePath() ==
                                QFileInfo(m_path).canonicalFilePath())
            continue;
        application->name = localized(entry, "Name");
        // Titles must be unique, because didDismissWithButtonIndex finds the application by title.
        // Of two entries with the same name the earlier one stays, and none may share the default
        // handler's title.
        if (application->name.isEmpty() || application->name == defaultHandlerTitle() ||
            names.contains(application->name))
            continue;
        names << application->name;
        found << *application;
    }
    return found;
}

bool DocumentInteraction::prepareMenu()
{
    // The old sheet is dismissed and deleted before the offer is replaced, and the recorded click
    // is cleared after that, so nothing from the earlier menu carries over into the new one.
    dismissMenu(false);
    delete m_sheet;
    m_chosen = -1;
    m_offered = applications();
    m_defaultOffered = offersDefaultHandler(m_offered);
    if (m_offered.isEmpty() && !m_defaultOffered)
        return false;
    QStringList titles;
    if (m_defaultOffered)
        titles << defaultHandlerTitle();
    for (const Application &application : m_offered)
        titles << application.name;
    m_sheet = new ActionSheet(QFileInfo(m_path).fileName(), this, "取消", QString(), titles, this);
    return true;
}

bool DocumentInteraction::presentOpenInMenuFromRect(const QRect &rect, QWidget *view, bool animated)
{
    if (!prepareMenu())
        return false;
    m_sheet->showFromRect(rect, view, animated);
    return true;
}

bool DocumentInteraction::presentOpenInMenuFromBarButtonItem(BarButtonItem *item, bool animated)
{
    if (!prepareMenu())
        return false;
    m_sheet->showFromBarButtonItem(item, animated);
    return true;
}

void DocumentInteraction::dismissMenu(bool animated)
{
    // Dismissing with the cancel index picks no application.
    if (m_sheet && m_sheet->isVisible())
        m_sheet->dismissWithClickedButtonIndex(m_sheet->cancelButtonIndex(), animated);
}

void DocumentInteraction::clickedButtonAtIndex(ActionSheet *sheet, int index)
{
    // Nothing is started yet: the launch waits until the sheet has gone. Clicks from any sheet but
    // the current one are ignored.
    if (sheet == m_sheet)
        m_chosen = index;
}

void DocumentInteraction::didDismissWithButtonIndex(ActionSheet *sheet, int)
{
    if (sheet != m_sheet)
        return;
    // Taking the index and resetting it in one step means a click is acted on once. The title is
    // copied out now, since the sheet may not outlive the delegate call below.
    const int chosen = std::exchange(m_chosen, -1);
    const QString title = chosen >= 0 && chosen != sheet->cancelButtonIndex() ? sheet->buttonTitleAtIndex(chosen)
                                                                              : QString();
    // The delegate may let go of this object when it hears of the dismissal.
    QPointer<DocumentInteraction> self(this);
    if (m_delegate)
        m_delegate->didDismissOpenInMenu(this);
    // If the delegate deleted this object, no member may be touched any more, so this test comes
    // before every later use of them.
    if (!self || title.isEmpty())
        return;
    bool sent = false;
    if (m_defaultOffered && title == defaultHandlerTitle()) {
        sent = launcher()(QString(), {QUrl::fromLocalFile(m_path).toString()});
    } else {
        for (const Application &application : m_offered) {
            if (application.name == title) {
                sent = launcher()(application.program, application.arguments);
                break;
            }
        }
    }
    // The object is checked again, since the launcher is replaceable code that ran in between. For
    // the default handler the delegate gets the menu title as the application's name.
    if (sent && self && m_delegate)
        m_delegate->didEndSendingToApplication(this, title);
}
