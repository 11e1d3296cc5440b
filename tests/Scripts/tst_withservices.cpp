// scripts/with-services: the wrapped command's status comes back, and once it has ended the
// sound server and the keyring daemon it started are gone, and so is its private folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Running, and not a zombie waiting to be reaped.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2, 1).startsWith('Z');
}

} // namespace

class TestWithServices : public QObject
{
    Q_OBJECT

private slots:
    void cleansUpAfterTheCommand()
    {
        QTemporaryDir temp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("KORVEL_SERVICES_UP"); // a run of its own, not the one around the tests
        environment.insert("TMPDIR", temp.path());
        QProcess run;
        run.setProcessEnvironment(environment);
        // Prints the private folder and the daemons' process ids, then fails on purpose.
        run.start(QStringLiteral(KORVEL_SOURCE_DIR "/scripts/with-services"),
                  {"sh", "-c",
                   "echo \"$XDG_RUNTIME_DIR\"; cat \"$XDG_RUNTIME_DIR/pulse/pid\" 2>/dev/null || echo 0; "
                   "cat \"$XDG_RUNTIME_DIR/keyring.pid\" 2>/dev/null || echo 0; exit 7"});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 7);
        const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const QString runtime = lines[0];
        QVERIFY2(runtime.startsWith(temp.path()), qPrintable(runtime));
        QVERIFY(!QFileInfo::exists(runtime));
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        const qint64 soundServer = lines[1].trimmed().toLongLong();
        const qint64 keyring = lines[2].trimmed().toLongLong();
        if (soundServer == 0)
            qInfo("no sound server was started (none installed, or one was reachable)");
        if (keyring == 0)
            qInfo("no keyring daemon was started");
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(soundServer), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(keyring), 3000);
    }
};

QTEST_GUILESS_MAIN(TestWithServices)
#include "tst_withservices.moc"
