/*
 * Checks how a listed file is turned into a path in the cache folder, how the builder fills such
 * paths, when the login screen is raised, and how a remote path is shown to the user. A cache path
 * is the MD5 digest of a key made from id, name, date and size, followed by a suffix taken from
 * the name. The code under test works through shared objects, so home folder, auth code and
 * network state are process-wide and have to be set before each use.
 */
#include "Kit/CustomString.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Kit/Setting.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "common/RecordingScreenBridge.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Given in local time because the expected keys spell out the local clock reading, 2024-05-06
// 07:08:09, in whatever zone the test runs.
const QDateTime modified(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime);

KVFileListItemDescPtr item(const QString &id, const QString &name, const QDateTime &date, qint64 size)
{
    auto desc = std::make_shared<KVFileListItemDesc>();
    desc->setDirID(id);
    desc->setItemName(name);
    desc->setModifedDate(date);
    desc->setSize(size);
    return desc;
}

} // namespace

// The temporary home belongs to the test object and lasts for the whole run, so files written by
// one test are still there for the next; tests that create files need names of their own.
class TestSetting : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // Runs before every test function and every data row. It puts back the auth code that
    // loginCheck changes, which cachePath relies on when the id ends in that code.
    void init()
    {
        QVERIFY(m_home.isValid());
        KVPaths::setHome(m_home.path());
        KVAccountInfo::sharedKVAccountInfo().setAuthCode(QStringLiteral("AUTH"));
    }

    void cachePath_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("suffix"); // after the digest

        QTest::newRow("plain") << "123"
                               << "a.txt" << qint64(42) << "kv://123/a.txt/2024-05-06 07:08:09/42"
                               << ".txt";
        QTest::newRow("auth code suffix dropped")
            << "123_AUTH"
            << "a.txt" << qint64(42) << "kv://123/a.txt/2024-05-06 07:08:09/42"
            << ".txt";
        // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so a size narrowed on
        // its way into the key would change the digest.
        QTest::newRow("64-bit size") << "9"
                                     << "movie.mp4" << qint64(5000000000)
                                     << "kv://9/movie.mp4/2024-05-06 07:08:09/5000000000"
                                     << ".mp4";
        QTest::newRow("several points keep the last, in case")
            << "1"
            << "a.b.JPG" << qint64(1) << "kv://1/a.b.JPG/2024-05-06 07:08:09/1"
            << ".JPG";
        QTest::newRow("no point") << "1"
                                  << "README" << qint64(1) << "kv://1/README/2024-05-06 07:08:09/1"
                                  << "";
        QTest::newRow("trailing point") << "1"
                                        << "name." << qint64(1) << "kv://1/name./2024-05-06 07:08:09/1"
                                        << ".";
        // The last point is the second character and nothing follows it, so the suffix is a single
        // point, harmless behind the digest.
        QTest::newRow("dot-dot name") << "1"
                                      << ".." << qint64(1) << "kv://1/../2024-05-06 07:08:09/1"
                                      << ".";
        // The key keeps the name as it came, slashes included, since it is only hashed. The last
        // point is followed by "/etc/passwd", and a suffix with a slash would leave the cache
        // folder, so none is added.
        QTest::newRow("climbing name")
            << "1"
            << "../../etc/passwd" << qint64(1) << "kv://1/../../etc/passwd/2024-05-06 07:08:09/1"
            << "";
        QTest::newRow("point before a slash")
            << "1"
            << "x.jpg/../../y" << qint64(1) << "kv://1/x.jpg/../../y/2024-05-06 07:08:09/1"
            << "";
        // The last point comes after the slash, so ".png" is kept; a search from the first point
        // would have found ".j/p.png".
        QTest::newRow("extension across a slash")
            << "1"
            << "evil.j/p.png" << qint64(1) << "kv://1/evil.j/p.png/2024-05-06 07:08:09/1"
            << ".png";
        // In C++ escapes this name is a.b\..\c; what follows the last point begins with a
        // backslash, which is refused like a slash.
        QTest::newRow("backslash") << "1"
                                   << "a.b\\..\\c" << qint64(1) << "kv://1/a.b\\..\\c/2024-05-06 07:08:09/1"
                                   << "";
        // The length of 6 is needed: without it the conversion would stop at the NUL and yield
        // just "a.jp".
        const QString withNul = QString::fromUtf8("a.jp\0g", 6);
        QTest::newRow("NUL in extension")
            << "1" << withNul << qint64(1) << QStringLiteral("kv://1/%1/2024-05-06 07:08:09/1").arg(withNul)
            << "";
    }
    void cachePath()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, key);
        QFETCH(QString, suffix);

        const auto desc = item(id, name, modified, size);
        // The key is compared by itself first, so a failure tells a wrong key from a wrong digest
        // or suffix. The code passed here must equal the one set in init, because
        // getFileHashPathName is given no code and still has to arrive at the same key.
        QCOMPARE(KVItemCacheKey(*desc, QStringLiteral("AUTH")), key);
        const QString path = Setting::sharedSetting().getFileHashPathName(desc);
        QCOMPARE(path, KVCachedDataFolder() + '/' + CustomString::md5(key) + suffix);
        // Asking for a path leaves the cache folder in place but creates no file, so a caller can
        // write to the path at once and can take an existing file as a cache hit.
        QVERIFY(QFileInfo(KVCachedDataFolder()).isDir());
        // The extra 1 skips the slash after the folder, leaving the bare file name.
        const QString fileName = path.mid(KVCachedDataFolder().size() + 1);
        QVERIFY(!fileName.contains('/') && !fileName.contains('\\') && !fileName.contains(QChar(0)));
        QVERIFY(!QFile::exists(path));
    }

    void noCachePath()
    {
        const Setting &setting = Setting::sharedSetting();
        QVERIFY(setting.getFileHashPathName(nullptr).isNull());
        // A size of 0 is refused even though id, name and date are all present, so an empty file
        // has no cache path.
        QVERIFY(setting.getFileHashPathName(item("1", "a", modified, 0)).isNull());
        QVERIFY(setting.getFileHashPathName(item("1", "a", QDateTime(), 5)).isNull());
        QVERIFY(setting.getFileHashPathName(item(QString(), "a", modified, 5)).isNull());
        QVERIFY(setting.getFileHashPathName(item("1", QString(), modified, 5)).isNull());
    }

    void everyPartOfTheVersionCounts()
    {
        const Setting &setting = Setting::sharedSetting();
        const QString base = setting.getFileHashPathName(item("1", "a.txt", modified, 5));
        // Equal details must give an equal path, or a file cached once would never be found again.
        // The calls below change one detail at a time, so a changed file gets a new path and not
        // the stale copy.
        QCOMPARE(setting.getFileHashPathName(item("1", "a.txt", modified, 5)), base);
        QVERIFY(setting.getFileHashPathName(item("2", "a.txt", modified, 5)) != base);
        QVERIFY(setting.getFileHashPathName(item("1", "b.txt", modified, 5)) != base);
        // One second is the smallest step the key can show, as its date text ends in seconds.
        QVERIFY(setting.getFileHashPathName(item("1", "a.txt", modified.addSecs(1), 5)) != base);
        QVERIFY(setting.getFileHashPathName(item("1", "a.txt", modified, 6)) != base);
    }

    void builderWritesAndCopies()
    {
        const KVCachedFileBuilder &builder = KVCachedFileBuilder::sharedKVCachedFileBuilder();
        const QString name = QStringLiteral("20240506_3.jpg");
        const QString path = builder.create(name, QByteArray("first"));
        QCOMPARE(path, KVCachedDataFolder() + '/' + CustomString::md5(name) + ".jpg");
        QCOMPARE(builder.create(name, QByteArray("second")), path); // replaces
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("second"));
        QCOMPARE(builder.create(QStringLiteral("empty"), QByteArray("")),
                 KVCachedDataFolder() + '/' + CustomString::md5("empty"));

        const QString source = m_home.filePath("clip.mov");
        QFile clip(source);
        QVERIFY(clip.open(QIODevice::WriteOnly) && clip.write("movie") == 5);
        clip.close();
        // The target is named after the first argument, not after clip.mov, so the caller decides
        // the digest and the suffix.
        const QString copy = builder.create(QStringLiteral("x_1.mov"), QUrl::fromLocalFile(source));
        QCOMPARE(copy, KVCachedDataFolder() + '/' + CustomString::md5("x_1.mov") + ".mov");
        // Bytes overwrite an earlier file, but a copy from a URL does not: the second call returns
        // null because the target exists. A null path from this overload therefore does not mean
        // that no file is there.
        QVERIFY(builder.create(QStringLiteral("x_1.mov"), QUrl::fromLocalFile(source)).isNull()); // kept

        QVERIFY(builder.create(QString(), QByteArray("x")).isNull());
        QVERIFY(builder.create(QStringLiteral("a"), QByteArray()).isNull());
        QVERIFY(builder.create(QStringLiteral("a"), QUrl()).isNull());
        // Neither "b" nor "c" has been written before, so the null results come from the source
        // and not from a target already in place.
        QVERIFY(
            builder.create(QStringLiteral("b"), QUrl::fromLocalFile(m_home.filePath("missing"))).isNull());
        QVERIFY(builder.create(QStringLiteral("c"), QUrl("http://example.invalid/x")).isNull());
    }

    void loginCheck_data()
    {
        QTest::addColumn<KVNetworkStatus>("network");
        QTest::addColumn<QString>("authCode");
        QTest::addColumn<int>("loginScreens");
        QTest::newRow("offline mode goes on") << KVNetworkStatus::NotReachable << "" << 0;
        QTest::newRow("online with a session") << KVNetworkStatus::ReachableViaWiFi << "AUTH" << 0;
        QTest::newRow("online without a session") << KVNetworkStatus::ReachableViaWiFi << "" << 1;
        // A code of nothing but white space counts as no session, so testing the code for
        // emptiness alone would not be enough.
        QTest::newRow("cellular, blank session") << KVNetworkStatus::ReachableViaWWAN << " \n" << 1;
    }
    void loginCheck()
    {
        QFETCH(KVNetworkStatus, network);
        QFETCH(QString, authCode);
        QFETCH(int, loginScreens);
        // Declared inside the test so that each row counts from zero, and before checkIsLogin so
        // that it is there to record the screen.
        RecordingScreenBridge screens;
        // The fake network stays current after this row. init resets the auth code but not this,
        // so a later test that depends on the network must set its own.
        KVReachability::setCurrent(std::make_shared<KVFakeReachability>(network));
        KVAccountInfo::sharedKVAccountInfo().setAuthCode(authCode);
        Setting::sharedSetting().checkIsLogin();
        QCOMPARE(screens.loginScreensShown, loginScreens);
    }

    void breadcrumb_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");
        QTest::newRow("nil") << QString() << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("root") << "/"
                              << "所有文件";
        // Only a path that is exactly "/" gets the root label. Here the slash just disappears and
        // the blanks around it stay: one before, one and a line break after.
        QTest::newRow("root among blanks") << " / \n"
                                           << "  \n";
        QTest::newRow("two levels") << "/a/b"
                                    << "所有文件->a->b";
        // The arrow stays although no level follows it.
        QTest::newRow("trailing slash") << "/a/"
                                        << "所有文件->a->";
        QTest::newRow("relative") << "a/b"
                                  << "a->b";
        // In the middle of a path an empty level is skipped, so two slashes give one arrow, unlike
        // the trailing slash above.
        QTest::newRow("double slash") << "/a//b"
                                      << "所有文件->a->b";
        // For the tbq: folders the first level is replaced by a two-part label, which also takes
        // the place of the root label; deeper levels are appended as usual.
        QTest::newRow("sync root") << "/tbq:sync"
                                   << "Tavix->同步";
        QTest::newRow("picture folder") << "/tbq:picture/trip"
                                        << "Tavix->相册->trip";
        QTest::newRow("document") << "/tbq:document/x"
                                  << "Tavix->文档->x";
        QTest::newRow("music") << "/tbq:music"
                               << "Tavix->音乐";
        QTest::newRow("video") << "/tbq:video/y/z"
                               << "Tavix->视频->y->z";
    }
    void breadcrumb()
    {
        QFETCH(QString, path);
        QFETCH(QString, label);
        QCOMPARE(Setting::sharedSetting().fullPath2UserInfo(path), label);
    }
};

QTEST_GUILESS_MAIN(TestSetting)
#include "tst_setting.moc"
