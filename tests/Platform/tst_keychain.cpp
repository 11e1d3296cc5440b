// The real keychain: QtKeychain over the Secret Service. scripts/with-services provides a
// session bus with an unlocked keyring and says so with KORVEL_KEYRING_UNLOCKED=1.
#include "Platform/Core/KVQtKeychain.h"

#include <QProcess>
#include <QThread>
#include <QUuid>
#include <QtTest>
#include <thread>

namespace {
const QString service = QStringLiteral("test.qorta.korvel");
} // namespace

// QtTest runs the slots on one object, so they share this keychain and account, and the two that
// store an item delete it again on their passing path.
class TestKeychain : public QObject
{
    Q_OBJECT
    KVQtKeychain keychain;
    // A fresh UUID for each process keeps runs that share a keyring from meeting each other's
    // items.
    QString account = QStringLiteral("tester-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // In CI the keyring must be there: a missing one fails instead of skipping.
    static bool keyringExpected()
    {
        // Either variable is enough, and the values must match exactly: CI=true counts, CI=1 does
        // not.
        return qEnvironmentVariable("KORVEL_KEYRING_UNLOCKED") == QLatin1String("1") ||
               qEnvironmentVariable("CI") == QLatin1String("true");
    }
    // Presence alone decides, so even an empty value marks the process as the child.
    static bool inChild() { return qEnvironmentVariableIsSet("KORVEL_KEYCHAIN_CHILD"); }

private slots:
    void writeReadDelete()
    {
        // The child inherits KORVEL_KEYRING_UNLOCKED, so keyringExpected() can be true there
        // although its bus is unusable.
        if (inChild() || !keyringExpected())
            QSKIP("needs an unlocked keyring: run under scripts/with-services");
        // Non-ASCII text, separators and a final newline show that the password comes back whole,
        // neither re-encoded nor trimmed.
        const QString password = QString::fromUtf8("密码 pw&=?\n");
        const KVKeychain::Result written = keychain.writePassword(service, account, password);
        QVERIFY2(written.ok(), qPrintable(written.message));
        QString read;
        QVERIFY(keychain.readPassword(service, account, read).ok());
        QCOMPARE(read, password);

        // Writing again replaces the item.
        QVERIFY(keychain.writePassword(service, account, QStringLiteral("second")).ok());
        QVERIFY(keychain.readPassword(service, account, read).ok());
        QCOMPARE(read, QStringLiteral("second"));

        QVERIFY(keychain.deletePassword(service, account).ok());
        // A failed read must leave the output argument alone, which an emptied string would
        // disprove.
        QString after = QStringLiteral("untouched");
        const KVKeychain::Result gone = keychain.readPassword(service, account, after);
        QCOMPARE(gone.error, KVKeychain::Error::NotFound);
        QCOMPARE(after, QStringLiteral("untouched"));
    }

    void worksFromAWorkerThread()
    {
        if (inChild() || !keyringExpected())
            QSKIP("needs an unlocked keyring: run under scripts/with-services");
        bool ok = false;
        QString read;
        // A std::thread, whose join ThreadSanitizer can see (QThread::wait it cannot).
        std::thread worker([&] {
            // The chain stops at the first failure. The checks wait until after the join, because
            // a QVERIFY in the lambda would return from the lambda alone.
            ok = keychain.writePassword(service, account, QStringLiteral("w")).ok() &&
                 keychain.readPassword(service, account, read).ok() &&
                 keychain.deletePassword(service, account).ok();
        });
        // The main thread blocks here without an event loop, so the keychain calls must finish
        // without its help.
        worker.join();
        QVERIFY(ok);
        QCOMPARE(read, QStringLiteral("w"));
    }

    // A process whose session bus is absent: every operation is an error, never "no password".
    void absentKeyringIsAnError()
    {
        if (inChild())
            return; // the child runs absentKeyringChild only
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVEL_KEYCHAIN_CHILD"), QStringLiteral("1"));
        // The address names a socket that does not exist, so connecting fails even when the parent
        // has a working bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/korvel-bus"));
        child.setProcessEnvironment(env);
        // The test runs its own binary again, and the slot name as argument limits the child to
        // that slot.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("absentKeyringChild")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // A skipped slot also exits with 0, so only the PASS line proves that the child's checks
        // ran.
        QVERIFY2(output.contains("PASS   : TestKeychain::absentKeyringChild()"), output.constData());
    }

    // In an ordinary run this slot skips, and its checks count through the output that
    // absentKeyringIsAnError reads.
    void absentKeyringChild()
    {
        if (!inChild())
            QSKIP("runs in a child process without a session bus");
        QString password = QStringLiteral("untouched");
        const KVKeychain::Result read = keychain.readPassword(service, account, password);
        QVERIFY(!read.ok());
        QVERIFY(!read.message.isEmpty());
        QCOMPARE(password, QStringLiteral("untouched"));
        QVERIFY(!keychain.writePassword(service, account, QStringLiteral("x")).ok());
        QVERIFY(!keychain.deletePassword(service, account).ok());
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
