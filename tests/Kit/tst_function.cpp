/*
 * Exercises the shared Function object: rights strings, text helpers, MD5 of files, network checks
 * and alerts. The tests use one instance, so its alert flag and upload queue handler outlast a
 * single test; tests that depend on the flag set it first, and those that install a handler take
 * it off again. Network state comes from a fake handed to KVReachability::setCurrent, and a
 * RecordingScreenBridge living on the stack stands in for the screens, recording alerts and
 * pressing their buttons.
 */
#include "Kit/Function.h"
#include "Platform/Core/KVReachability.h"
#include "common/RecordingScreenBridge.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <cstdio>
#include <QtTest>
#include <openssl/evp.h>

// Registers the enum with QVariant, which carries it from addColumn to QFETCH in the reachability
// rows.
Q_DECLARE_METATYPE(KVNetworkStatus)

class TestFunction : public QObject
{
    Q_OBJECT
    Function &function = Function::sharedFunction();

private slots:
    // Positions count from zero: in "000100" the character at index 3 is the 1, so position 3 is
    // allowed and 4 is not. A null string means no restriction, while an empty but non-null one
    // denies, so the two must not be merged.
    void hasRights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("nil allows upload") << QString() << 3 << true;
        QTest::newRow("nil allows delete") << QString() << 5 << true;
        QTest::newRow("1 at 3") << "000100" << 3 << true;
        QTest::newRow("0 at 4") << "000100" << 4 << false;
        QTest::newRow("0 at 5") << "000100" << 5 << false;
        QTest::newRow("empty string") << "" << 3 << false;
        // The last index here is 3, so position 5 lies past the end and has to be a denial, not a
        // read out of range.
        QTest::newRow("too short") << "1111" << 5 << false;
        QTest::newRow("last character") << "000001" << 5 << true;
        QTest::newRow("negative position") << "111111" << -1 << false;
        QTest::newRow("only 1 counts") << "000200" << 3 << false;
    }
    void hasRights()
    {
        QFETCH(QString, rights);
        QFETCH(int, position);
        QFETCH(bool, allowed);
        QCOMPARE(function.hasRights(rights, position), allowed);
    }

    // The two helpers disagree on purpose. Blank text counts as empty for isEmptyOrNil yet comes
    // back from doEmpty unchanged; "(null)" is not empty for the first, but the second turns it
    // into an empty string, even with blanks around it. Inside a longer word it is left alone.
    void emptyTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("emptyOrNil");
        QTest::addColumn<QString>("doEmpty");
        QTest::newRow("nil") << QString() << true << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("blanks and newlines") << " \n\t \r\n" << true << " \n\t \r\n";
        QTest::newRow("letter between blanks") << " a " << false << " a ";
        QTest::newRow("(null)") << "(null)" << false << "";
        QTest::newRow("(null) between blanks") << "  (null)\n" << false << "";
        QTest::newRow("(null) inside a word") << "x(null)" << false << "x(null)";
    }
    void emptyTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, emptyOrNil);
        QFETCH(QString, doEmpty);
        QCOMPARE(function.isEmptyOrNil(text), emptyOrNil);
        const QString result = function.doEmpty(text);
        QCOMPARE(result, doEmpty);
        // A null QString compares equal to an empty one, so the comparison above would let a null
        // result through.
        QVERIFY(!result.isNull());
    }

    void md5OfFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QByteArray bytes(257, Qt::Uninitialized);
        // Since 7 shares no factor with 256, the first 256 steps produce each byte value once,
        // zero and line breaks included. Reading that stops at a zero byte or translates line ends
        // would change the digest.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        QTest::newRow("257 bytes") << bytes;
        // Crosses the read size, so the reads are stitched together.
        QTest::newRow("1 MiB and 3 bytes") << QByteArray((1 << 20) + 3, 'k');
    }
    void md5OfFiles()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes QFile's buffer; without it the digest could be taken of a file that is
        // still short.
        file.close();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // The expected digest comes from the bytes in memory and does not depend on how the file
        // is read. MD5 yields 16 bytes, so the hex text has 32 lower-case digits.
        EVP_Digest(content.constData(), size_t(content.size()), digest, &length, EVP_md5(), nullptr);
        const QString expected =
            QString::fromLatin1(QByteArray(reinterpret_cast<char *>(digest), int(length)).toHex());
        QCOMPARE(function.getMD5Data(path), expected);
    }

    void md5OfEmptyFileIsTheKnownDigest()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("empty")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A literal value pins the result without relying on a second MD5 computation.
        QCOMPARE(function.getMD5Data(file.fileName()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    }

    // Each row names what happens to the file between prepareMD5Data and getMD5Data. A digest
    // prepared earlier may be used only while the file is still the same; the in-place row keeps
    // the size at 300000, so size alone cannot reveal the change.
    void md5PreparedAheadFollowsTheFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << "none";
        QTest::newRow("rewritten in place, same size") << "in place";
        QTest::newRow("replaced by another file") << "replaced";
        QTest::newRow("removed") << "removed";
    }
    void md5PreparedAheadFollowsTheFile()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        // The file is flushed and closed when the lambda returns. A failing QVERIFY in here leaves
        // the lambda only, not the test function.
        const auto write = [](const QString &to, const QByteArray &content) {
            QFile file(to);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        write(path, QByteArray(300000, 'a'));
        // Only a file at rest for a while has its digest kept.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).metadataChangeTime().msecsTo(QDateTime::currentDateTime()) > 100,
                                 5000);
        function.prepareMD5Data(path);
        QByteArray now(300000, 'a');
        if (change == "in place") {
            now[150000] = 'b';
            QFile file(path);
            // ReadWrite keeps the existing content, whereas WriteOnly alone would truncate the
            // file. Just the byte at 150000 changes, matching the copy in memory.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(150000));
            QCOMPARE(file.write("b"), 1);
        } else if (change == "replaced") {
            now.fill('c');
            write(path + ".new", now);
            // std::rename replaces the existing target on POSIX systems, while QFile::rename
            // refuses to overwrite. The path stays the same but now leads to another file.
            QVERIFY(std::rename(qPrintable(path + ".new"), qPrintable(path)) == 0);
        } else if (change == "removed") {
            QVERIFY(QFile::remove(path));
            // With the file gone the prepared digest must not be handed out, and there is no
            // content left to compare, hence the early return.
            QVERIFY(function.getMD5Data(path).isNull());
            return;
        }
        QCOMPARE(function.getMD5Data(path), QString::fromLatin1(QCryptographicHash::hash(now, QCryptographicHash::Md5).toHex()));
    }

    void md5OfUnreadableFileIsNull()
    {
        QTemporaryDir dir;
        QVERIFY(function.getMD5Data(dir.filePath(QStringLiteral("missing"))).isNull());
        QVERIFY(function.getMD5Data(dir.path()).isNull()); // a folder is not a file's content
    }

    void reachability_data()
    {
        QTest::addColumn<KVNetworkStatus>("status");
        QTest::addColumn<bool>("internet");
        QTest::addColumn<bool>("wifi");
        QTest::newRow("not reachable") << KVNetworkStatus::NotReachable << false << false;
        QTest::newRow("cellular") << KVNetworkStatus::ReachableViaWWAN << true << false;
        QTest::newRow("wifi") << KVNetworkStatus::ReachableViaWiFi << true << true;
    }
    void reachability()
    {
        QFETCH(KVNetworkStatus, status);
        QFETCH(bool, internet);
        QFETCH(bool, wifi);
        // The fake is installed before either question is asked. Cellular is the row that
        // separates them: there is internet but no wifi.
        KVReachability::setCurrent(std::make_shared<KVFakeReachability>(status));
        QCOMPARE(function.checkInternet(), internet);
        QCOMPARE(function.isWifi(), wifi);
    }

    void changeToOnlineUIWaitsForTheNetwork()
    {
        RecordingScreenBridge bridge;
        auto reachability = std::make_shared<KVFakeReachability>(KVNetworkStatus::NotReachable);
        KVReachability::setCurrent(reachability);
        QVERIFY(!function.changeToOnlineUI());
        QCOMPARE(bridge.enableTabItemsCalls, 0);
        // The same fake changes state, so the second call must see the new status. Cellular is
        // enough to go online.
        reachability->setStatus(KVNetworkStatus::ReachableViaWWAN);
        QVERIFY(function.changeToOnlineUI());
        QCOMPARE(bridge.enableTabItemsCalls, 1);
        // The network is still reachable here, so the refusal can come only from the shell not
        // being shown.
        bridge.shellShown = false;
        QVERIFY(!function.changeToOnlineUI());
    }

    void alertShowsOneButton()
    {
        RecordingScreenBridge bridge;
        function.AlertView(QStringLiteral("没有权限"));
        QCOMPARE(bridge.alerts.size(), 1);
        QCOMPARE(bridge.alerts[0].title, QStringLiteral("提示"));
        QCOMPARE(bridge.alerts[0].message, QStringLiteral("没有权限"));
        QCOMPARE(bridge.alerts[0].buttons, QStringList{QStringLiteral("确定")});
        // Tag 2 marks the cellular confirmation, whose buttons drive the upload queue; a plain
        // notice must not share it.
        QVERIFY(bridge.alerts[0].tag != 2);
        bridge.press(0);
        // This test never sets the flag, so the check shows that neither the notice nor its button
        // leaves it cleared.
        QVERIFY(function.isAlertTrue());
    }

    void cellularConfirmationSetsTheQueueAndDisarms_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("status");
        QTest::newRow("取消 stops") << 0 << 0;
        QTest::newRow("继续使用 runs") << 1 << 1;
    }
    void cellularConfirmationSetsTheQueueAndDisarms()
    {
        QFETCH(int, button);
        QFETCH(int, status);
        RecordingScreenBridge bridge;
        QList<int> statuses;
        function.setUploadQueueStatusHandler([&statuses](int s) { statuses.append(s); });
        // Starting from true lets the later check prove that pressing a button cleared the flag.
        function.setIsAlertTrue(true); // as the engine's start does
        function.AlertViewConfirm(QStringLiteral("当前为移动网络"));
        QCOMPARE(bridge.alerts.size(), 1);
        QCOMPARE(bridge.alerts[0].tag, 2);
        QCOMPARE(bridge.alerts[0].buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("继续使用")}));
        bridge.press(button);
        // Comparing the whole list also proves that the handler ran exactly once.
        QCOMPARE(statuses, QList<int>{status});
        QVERIFY(!function.isAlertTrue());
        // The handler refers to a local list, and the shared object outlives it.
        function.setUploadQueueStatusHandler(nullptr);
    }

    void otherAlertTagsAreIgnored()
    {
        int calls = 0;
        function.setUploadQueueStatusHandler([&calls](int) { ++calls; });
        function.setIsAlertTrue(true);
        // Neither argument is 2, the confirmation's tag, so the handler must stay silent and the
        // flag armed.
        function.alertView(1, 0);
        QCOMPARE(calls, 0);
        QVERIFY(function.isAlertTrue());
        function.setUploadQueueStatusHandler(nullptr);
    }

    // No RecordingScreenBridge exists in this test, so no button can answer the confirmation and
    // the flag must keep its value.
    void alertsWithoutScreensAreOnlyLogged()
    {
        function.setIsAlertTrue(true);
        function.AlertViewConfirm(QStringLiteral("x"));
        QVERIFY(function.isAlertTrue());
    }
};

QTEST_GUILESS_MAIN(TestFunction)
#include "tst_function.moc"
