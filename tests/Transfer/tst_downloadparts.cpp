// The download engine's part names and the start-up removal of parts whose process is gone.
#include "Transfer/KVDownloadParts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process started from a program of the system; 0 when it could not be.
pid_t spawn(const QList<QByteArray> &args)
{
    // The pointers stay valid during the call because `args` outlives it; the null pointer marks
    // the end of the list. posix_spawnp looks the program up in PATH, so a bare name such as
    // "true" is enough.
    std::vector<char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);
    pid_t child = 0;
    return posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child : 0;
}

// The id of a process that has ended and been reaped.
qint64 deadPid()
{
    // Until it is waited for, an ended child still holds its id and would count as existing. After
    // waitpid has returned it, the id belongs to no process. 0 tells the caller that this did not
    // work.
    const pid_t child = spawn({"true"});
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child ? child : 0;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file reads as empty, so a check through this helper means something only against
// non-empty bytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDownloadParts : public QObject
{
    Q_OBJECT
private slots:
    void partNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<qint64>("pid"); // 0: not a part name
        // The accepted form is a name, a point, the process id, a dash, a counter and ".part".
        // Here "4242-1" gives the id 4242.
        QTest::newRow("engine's form") << QByteArray("0cc175b9c0f1b6a831c399e269772661.txt.4242-1.part") << qint64(4242);
        QTest::newRow("no extension") << QByteArray("0cc175b9c0f1b6a831c399e269772661.7-12.part") << qint64(7);
        // A counter of 0 is valid, while an id of 0 is refused further down.
        QTest::newRow("counter wrapped to 0") << QByteArray("a.7-0.part") << qint64(7);
        QTest::newRow("only .part") << QByteArray("x.part") << qint64(0);
        QTest::newRow("thumbnail part") << QByteArray("0cc175b9c0f1b6a831c399e269772661.part") << qint64(0);
        QTest::newRow("no counter") << QByteArray("a.4242.part") << qint64(0);
        QTest::newRow("no name before") << QByteArray(".4242-1.part") << qint64(0);
        QTest::newRow("no point before pid") << QByteArray("a4242-1.part") << qint64(0);
        QTest::newRow("empty pid") << QByteArray("a.-1.part") << qint64(0);
        QTest::newRow("empty counter") << QByteArray("a.4242-.part") << qint64(0);
        // Id 0 names no single process: in a kill call it means the caller's own process group.
        QTest::newRow("pid 0") << QByteArray("a.0-1.part") << qint64(0);
        // Numbers have one spelling, without leading zeros or a sign, so a name the engine would
        // not write is not taken for a part.
        QTest::newRow("leading zero pid") << QByteArray("a.042-1.part") << qint64(0);
        QTest::newRow("leading zero counter") << QByteArray("a.42-01.part") << qint64(0);
        QTest::newRow("signed pid") << QByteArray("a.+42-1.part") << qint64(0);
        QTest::newRow("letters") << QByteArray("a.42-1x.part") << qint64(0);
        // 99999999999 is beyond 2147483647 and does not fit a 32-bit process id; cut down to size
        // it could point at some other process.
        QTest::newRow("pid too large") << QByteArray("a.99999999999-1.part") << qint64(0);
        QTest::newRow("other suffix") << QByteArray("a.42-1.partial") << qint64(0);
        // The dashes look like those of a part, but no point stands between a name and an id.
        QTest::newRow("upload copy") << QByteArray("2013-05-01_10-00-00_1.part") << qint64(0);
    }
    void partNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(qint64, pid);
        qint64 parsed = -1;
        // The id is compared only for names that parse, as 0 in the table means refusal and not an
        // expected value.
        QCOMPARE(KVDownloadParts::parseName(name, &parsed), pid != 0);
        if (pid != 0)
            QCOMPARE(parsed, pid);
    }

    // What the engine names is what the removal recognises.
    void enginePathsParse()
    {
        const QString part = KVDownloadParts::path(QStringLiteral("/c/cached_data/0cc1.mp4"), 31337, 5);
        QCOMPARE(part, QStringLiteral("/c/cached_data/0cc1.mp4.31337-5.part"));
        qint64 pid = 0;
        QVERIFY(KVDownloadParts::parseName(QFile::encodeName(QFileInfo(part).fileName()), &pid));
        QCOMPARE(pid, qint64(31337));
    }

    void removesOnlyPartsOfEndedProcesses()
    {
        QTemporaryDir home;
        const QString folder = home.filePath("cached_data");
        QVERIFY(QDir().mkpath(folder));
        const qint64 dead = deadPid();
        QVERIFY(dead > 0);
        // The time limit lets the process end by itself should a failing check return before the
        // kill below.
        const pid_t other = spawn({"sleep", "30"}); // another client still running
        QVERIFY(other > 0);
        const auto in = [&](const QString &name) { return folder + u'/' + name; };
        const QString good = "0cc175b9c0f1b6a831c399e269772661.mp4";
        const QString deadPart = KVDownloadParts::path(good, dead, 1);
        const QString deadPart2 = KVDownloadParts::path(good, dead, 2);
        const QString livePart = KVDownloadParts::path(good, other, 1);
        const QString ownPart = KVDownloadParts::path(good, ::getpid(), 1);
        // An ordinary user may not signal this process, yet it exists; being refused must not be
        // taken for being gone.
        const QString initPart = KVDownloadParts::path(good, 1, 1); // the first process: always running
        const QStringList kept{good, livePart, ownPart, initPart, "x.part", "a.4242.part", "notes.txt"};
        // Each file holds its own name, so the kept download can later be checked for its content
        // as well as its presence.
        for (const QString &name : kept + QStringList{deadPart, deadPart2})
            QVERIFY(writeFile(in(name), name.toUtf8()));
        // Names of a dead process that are not regular files of the folder stay, and so does
        // what a link points at outside it.
        const QString outside = home.filePath("outside.bin");
        QVERIFY(writeFile(outside, "keep me"));
        // The names of the link and of the folder have the right form and a dead id, so nothing
        // but the type of the entry can spare them.
        const QString linkPart = KVDownloadParts::path("link", dead, 1);
        const QString dirPart = KVDownloadParts::path("dir", dead, 1);
        QVERIFY(QFile::link(outside, in(linkPart)));
        QVERIFY(QDir().mkpath(in(dirPart)));

        // The two regular files of the dead process are counted; the link and the folder with the
        // same id are not.
        QCOMPARE(KVDownloadParts::removeAbandoned(folder), 2);

        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        QStringList expected = kept + QStringList{linkPart, dirPart};
        expected.sort();
        // The listing includes links and folders, so the comparison covers both what had to go and
        // what had to stay. Both lists are sorted the same way because the listing has an order of
        // its own.
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, expected);
        QCOMPARE(readFile(in(good)), good.toUtf8());
        QCOMPARE(readFile(outside), QByteArray("keep me"));
        QVERIFY(QFileInfo(in(linkPart)).isSymLink());
    }

    void missingFolderIsNothingToDo()
    {
        QTemporaryDir home;
        // The subfolder is not created here. A first start, before anything was downloaded, must
        // get 0 and no error.
        QCOMPARE(KVDownloadParts::removeAbandoned(home.filePath("cached_data")), 0);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDownloadParts)
#include "tst_downloadparts.moc"
