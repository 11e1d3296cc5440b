// Open-in: the applications registered for a file's type (from desktop entries in a temporary
// data folder), the menu, the reports, and that the file itself is never run.
#include "Platform/Media/DocumentInteraction.h"

#include "Platform/UI/Device.h"
#include "common/UITest.h"
#include "Platform/UI/Window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Missing parent folders are made first, so callers can name nested paths such as docs/notes.txt.
// A failed QVERIFY returns from this helper alone: the failure is recorded, but the calling test
// runs on. The file closes on return, so the text is on disk before the caller uses the path.
void writeFile(const QString &path, const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Both delegate calls go into one list, so a single comparison checks which reports came and in
// which order.
struct Recorder : DocumentInteractionDelegate
{
    QStringList log;
    void didDismissOpenInMenu(DocumentInteraction *) override { log << "dismissed"; }
    void didEndSendingToApplication(DocumentInteraction *, const QString &application) override
    {
        log << "sent:" + application;
    }
};

} // namespace

class TestDocumentInteraction : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(data.isValid());
        // Before the first use of the MIME database and the standard paths.
        qputenv("XDG_DATA_HOME", data.filePath("share").toUtf8());
        qputenv("XDG_CONFIG_HOME", data.filePath("config").toUtf8());
        const QString apps = data.filePath("share/applications/");
        // With the Chinese locale set below, the localized name wins, so tests look for 查看器 and
        // not Viewer. %f becomes the local path: the arguments are "--view" and the path.
        writeFile(apps + "korvel-viewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Viewer\nName[zh_CN]=查看器\n"
                  "Exec=/bin/echo --view %f\n");
        // Covers quoting in Exec: the quoted program loses its quotes, the escaped inner quotes
        // survive inside one argument, %% becomes a single %, and %U becomes a file URL.
        writeFile(apps + "korvel-quoted.desktop",
                  "[Desktop Entry]\nType=Application\nName=Quoted\n"
                  "Exec=\"/bin/echo\" --title \"A \\\"quoted\\\" one\" 100%% %U\n");
        // This entry and the next two are registered for text/plain but must not be listed: this
        // one has no field code to take the file, the next asks not to be displayed, and the last
        // names a program that does not exist.
        writeFile(apps + "korvel-nofile.desktop",
                  "[Desktop Entry]\nType=Application\nName=NoFile\nExec=/bin/echo\n");
        writeFile(apps + "korvel-hidden.desktop",
                  "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nExec=/bin/echo %f\n");
        writeFile(apps + "korvel-missing.desktop",
                  "[Desktop Entry]\nType=Application\nName=Missing\nExec=/no/such/program %f\n");
        // Quoted stands before Viewer here on purpose: if Viewer comes first in the list, that is
        // due to the default set in mimeapps.list and not to the order of this cache.
        writeFile(apps + "mimeinfo.cache",
                  "[MIME Cache]\ntext/plain=korvel-quoted.desktop;korvel-viewer.desktop;korvel-nofile.desktop;"
                  "korvel-hidden.desktop;korvel-missing.desktop;\n"
                  "application/x-shellscript=korvel-viewer.desktop;\n");
        writeFile(data.filePath("config/mimeapps.list"),
                  "[Default Applications]\ntext/plain=korvel-viewer.desktop;\n");
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        // Stands in for starting programs, so nothing is really run; returning true reports
        // success. An empty program marks the default handler. A launch is kept as "/bin/echo
        // --view|<path>": a space after the program, bars between arguments.
        DocumentInteraction::setLauncher([this](const QString &program, const QStringList &arguments) {
            launched << (program.isEmpty() ? QString("<default>") : program) + " " + arguments.join('|');
            return true;
        });
    }
    void init()
    {
        // The launcher stays installed for the whole run and keeps appending, so the list is
        // emptied before each test to allow exact comparisons.
        launched.clear();
        Device::setIdiom(Device::Phone);
        window = new Window;
        window->makeKeyAndVisible();
    }
    void cleanup()
    {
        delete window;
        UITest::settle();
    }

    void listsTheRegisteredApplicationsDefaultFirst()
    {
        const QString path = data.filePath("docs/notes.txt");
        writeFile(path, "hello");
        DocumentInteraction interaction(path);
        QVERIFY(interaction.offersDefaultHandler());
        const QList<DocumentInteraction::Application> apps = interaction.applications();
        // A minimum and not an exact count, because the system-wide data folders are left as they
        // are and may add applications of their own. The first two places are fixed by the entries
        // written above.
        QVERIFY(apps.size() >= 2);
        QCOMPARE(apps[0].name, QString("查看器"));
        QCOMPARE(apps[0].program, QString("/bin/echo"));
        QCOMPARE(apps[0].arguments, QStringList({"--view", path}));
        QCOMPARE(apps[1].name, QString("Quoted"));
        QCOMPARE(apps[1].arguments,
                 QStringList({"--title", "A \"quoted\" one", "100%", QUrl::fromLocalFile(path).toString()}));
        for (const auto &app : apps)
            QVERIFY(app.name != "NoFile" && app.name != "Hidden" && app.name != "Missing");
    }

    void theChosenApplicationGetsTheFile()
    {
        const QString path = data.filePath("docs/notes.txt");
        writeFile(path, "hello");
        DocumentInteraction interaction(path);
        Recorder recorder;
        interaction.setDelegate(&recorder);
        QVERIFY(interaction.presentOpenInMenuFromRect(QRect(), window, true));
        QVERIFY(UITest::pressAlertButton("查看器"));
        // The menu reports its dismissal before the file is reported as sent, so a delegate must
        // not take "dismissed" to mean that nothing was chosen.
        QCOMPARE(recorder.log, QStringList({"dismissed", "sent:查看器"}));
        QCOMPARE(launched, QStringList({"/bin/echo --view|" + path}));

        // The log is cleared between rounds but the launches are not: hence last() in the second
        // round, and a count still at 2 after the cancel proves that it launched nothing.
        recorder.log.clear();
        QVERIFY(interaction.presentOpenInMenuFromRect(QRect(), window, true));
        QVERIFY(UITest::pressAlertButton(DocumentInteraction::defaultHandlerTitle()));
        QCOMPARE(recorder.log, QStringList({"dismissed", "sent:" + DocumentInteraction::defaultHandlerTitle()}));
        // The default handler gets the file as a URL, while Viewer got a plain path through %f.
        QCOMPARE(launched.last(), "<default> " + QUrl::fromLocalFile(path).toString());

        recorder.log.clear();
        QVERIFY(interaction.presentOpenInMenuFromRect(QRect(), window, true));
        QVERIFY(UITest::pressAlertButton("取消"));
        QCOMPARE(recorder.log, QStringList({"dismissed"}));
        QCOMPARE(launched.size(), 2);
    }

    void aRunnableFileGoesOnlyToApplications()
    {
        const QString script = data.filePath("docs/setup.sh");
        writeFile(script, "#!/bin/sh\necho ran\n");
        // The execute bit is added to the existing permissions. The file must then lose the
        // default handler, yet still reach Viewer, which the cache registers for shell scripts.
        QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner));
        DocumentInteraction interaction(script);
        QVERIFY(!interaction.offersDefaultHandler());
        QVERIFY(interaction.presentOpenInMenuFromRect(QRect(), window, false));
        QVERIFY(!UITest::findView(DocumentInteraction::defaultHandlerTitle()));
        QVERIFY(UITest::pressAlertButton("查看器"));
        QCOMPARE(launched, QStringList({"/bin/echo --view|" + script}));

        // No execute bit is set here, so being a desktop entry must be enough to rule out the
        // default handler.
        const QString launcher = data.filePath("docs/run.desktop");
        writeFile(launcher, "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/sh -c 'echo ran'\n");
        QVERIFY(!DocumentInteraction(launcher).offersDefaultHandler());
    }

    void nothingToOfferShowsNoMenu()
    {
        const QString path = data.filePath("docs/data.korvelunknown");
        // The length is given because a QByteArray built from the literal alone would end at its
        // leading zero byte. These control bytes also keep the content from being recognised as
        // plain text, for which applications are registered.
        writeFile(path, QByteArray("\x00\x01\x02", 3));
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner));
        DocumentInteraction interaction(path);
        QVERIFY(!interaction.presentOpenInMenuFromRect(QRect(), window, false));
        QVERIFY(!UITest::findView("取消"));
        // Applications are registered for .txt, so it is the absence of the file that must stop
        // the menu.
        QVERIFY(!DocumentInteraction(data.filePath("docs/missing.txt")).presentOpenInMenuFromRect({}, window, false));

        // A plain file of a type no application takes: the default handler would open nothing.
        const QString orphan = data.filePath("docs/data.korvelorphan");
        // Unlike the first file, this one is not executable, so the default handler is withheld
        // purely because the list of applications is empty.
        writeFile(orphan, QByteArray("\x00\x01\x02", 3));
        DocumentInteraction none(orphan);
        QVERIFY(none.applications().isEmpty());
        QVERIFY(!none.offersDefaultHandler());
        QVERIFY(!none.presentOpenInMenuFromRect(QRect(), window, false));
        QVERIFY(!UITest::findView(DocumentInteraction::defaultHandlerTitle()));
    }

private:
    QTemporaryDir data;
    QStringList launched;
    Window *window = nullptr;
};

QTEST_MAIN(TestDocumentInteraction)
#include "tst_documentinteraction.moc"
