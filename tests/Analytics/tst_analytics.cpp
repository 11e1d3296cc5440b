/*
 * Records events through the shared Setting and checks three places: the store, the body built
 * from it, and the requests a local HTTP peer receives. An event goes into the store first; the
 * tenth one, or a login event, sends the stored batch, and records leave the store only after an
 * accepting reply. Setting, store and account are shared by the whole process, so init gives each
 * test a new home, peer, device idiom and user. Replies arrive through the event loop, which is
 * why the tests wait instead of checking at once.
 */
#include "Analytics/DBAnalytics.h"
#include "Analytics/KVAnalyticsEvent.h"
#include "Kit/Setting.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Platform/Core/KVPaths.h"
#include "Protocol/RZGZipFile.h"
#include "Storage/UUID.h"
#include "common/KVTestHttpPeer.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>

namespace {

// The reply that lets a batch be deleted. With status "error" the records stay, see
// aRefusedBatchStays.
const QByteArray okReply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bc status=\"ok\"/>";

// Changes the shared account in place, so the user stays set after a test until init logs in "u42"
// again.
void logIn(const QString &userID)
{
    KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserID(userID);
}

// Fields in order: version, user, event name, parameter, time.
QStringList fieldsOf(const QString &record)
{
    return record.split(KVAnalyticsFieldSeparator);
}

} // namespace

class TestAnalytics : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<KVTestHttpPeer> m_peer;
    Setting &m_setting = Setting::sharedSetting();
    DBAnalytics &m_store = DBAnalytics::sharedDBAnalytics();

    void record(int count, const QString &key = KVAnalyticsEventKey::open_dir)
    {
        for (int i = 0; i < count; ++i)
            m_setting.AnalyEvent(key);
    }
    // An index past the last request gives an empty record, not a crash, so wait for the request
    // before calling this.
    QString sentBody(int index) const
    {
        return QString::fromUtf8(RZGZipFile::decompress(m_peer->requests().value(index).body));
    }

private slots:
    void init()
    {
        // A new home for each test keeps records of the previous one out of the counts below.
        m_home = std::make_unique<QTemporaryDir>();
        KVPaths::setHome(m_home->path());
        QVERIFY(m_store.createDBIfNotExist());
        m_peer = std::make_unique<KVTestHttpPeer>();
        m_peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::withBody(okReply); });
        // The peer's port is known only once it exists, so the host is set again for each test.
        KVConfig::shared().setValue("default_server_host", QString("127.0.0.1:%1").arg(m_peer->port()));
        kvSetDeviceIdiom(KVDeviceIdiom::Phone);
        logIn("u42");
    }
    void cleanup() { m_peer.reset(); }

    // Both a null and an empty user ID count as logged out, and even the login event is then not
    // stored.
    void nothingBeforeLogin()
    {
        logIn(QString());
        m_setting.AnalyEvent(KVAnalyticsEventKey::login);
        logIn("");
        m_setting.AnalyEvent(KVAnalyticsEventKey::open_dir);
        QCOMPARE(m_store.getAlanyticCount(), 0);
        QCOMPARE(m_setting.AnalyEventBody(), QString(""));
    }

    void body()
    {
        // The idiom changes between the two events, and the body is built afterwards. The first
        // record must still say "eipad", so the prefix is fixed when the event is recorded.
        kvSetDeviceIdiom(KVDeviceIdiom::Tablet);
        m_setting.AnalyEvent(KVAnalyticsEventKey::preview, "it's.jpg");
        kvSetDeviceIdiom(KVDeviceIdiom::Phone);
        m_setting.AnalyEvent(KVAnalyticsEventKey::open_dir);
        const QString body = m_setting.AnalyEventBody();
        const QStringList records = body.split(KVAnalyticsRecordSeparator);
        QCOMPARE(records.size(), 2);
        const QString version = KVConfig::shared().bundleVersion();
        const QStringList first = fieldsOf(records[0]);
        QCOMPARE(first.size(), 5);
        QCOMPARE(first.mid(0, 4), (QStringList{version, "u42", "eipad_preview", "@ext:it's.jpg"}));
        QVERIFY(QDateTime::fromString(first[4], "yyyy-MM-dd HH:mm:ss").isValid());
        QCOMPARE(fieldsOf(records[1]).mid(0, 4), (QStringList{version, "u42", "eiphone_open_dir", ""}));
        QCOMPARE(m_store.loadAnalytics().first().item.eventparam, QString("@ext:it's.jpg"));
        // A missing parameter is stored as "(null)" but sent as an empty field, as the check of
        // the second record above shows.
        QCOMPARE(m_store.loadAnalytics().last().item.eventparam, QString("(null)"));
    }

    void tenthEventSends()
    {
        record(9);
        // Runs the event loop for a moment, so that an upload started too early would reach the
        // peer before the count is checked.
        QTest::qWait(50);
        QCOMPARE(m_peer->requestCount(), 0);
        record(1);
        QVERIFY(m_peer->waitForRequests(1));
        const KVTestHttpRecord sent = m_peer->requests().first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/bc?ct=iphone"));
        const QByteArray osinfo = sent.header("osinfo");
        QVERIFY(osinfo.startsWith("unique id: " + UUID::sharedUUID().UUIDString().toUtf8() +
                                  " system version: "));
        QVERIFY(osinfo.contains(" system name: ") && osinfo.contains(" model: "));
        const QStringList records = sentBody(0).split(KVAnalyticsRecordSeparator);
        QCOMPARE(records.size(), 10);
        // The records go only when the reply has been handled, which is later than the peer's
        // receipt of the request.
        QTRY_COMPARE(m_store.getAlanyticCount(), 0);
    }

    void loginAlwaysSends()
    {
        m_setting.AnalyEvent(KVAnalyticsEventKey::login);
        QVERIFY(m_peer->waitForRequests(1));
        QCOMPARE(fieldsOf(sentBody(0)).value(2), QString("eiphone_login"));
        QTRY_COMPARE(m_store.getAlanyticCount(), 0);
    }

    void aRefusedBatchStays()
    {
        m_peer->setHandler(
            [](const KVTestHttpRecord &) { return KVTestHttpReply::withBody("<bc status=\"error\"/>"); });
        m_setting.AnalyEvent(KVAnalyticsEventKey::login);
        QVERIFY(m_peer->waitForRequests(1));
        // Nothing changes in the store here, so there is no condition to wait for; the pause gives
        // the reply time to be handled.
        QTest::qWait(100);
        QCOMPARE(m_store.getAlanyticCount(), 1);

        m_peer->setHandler([](const KVTestHttpRecord &) { return KVTestHttpReply::hangUp(); });
        m_setting.AnalyEventUpload();
        // The count includes the refused request above, so the second one is this upload.
        QVERIFY(m_peer->waitForRequests(2));
        QTest::qWait(100);
        QCOMPARE(m_store.getAlanyticCount(), 1);
    }

    void onlyTheSentRecordsGo()
    {
        // The delay holds the batch open for 300 ms, long enough to record more events before its
        // reply.
        m_peer->setHandler([](const KVTestHttpRecord &) {
            KVTestHttpReply reply = KVTestHttpReply::withBody(okReply);
            reply.delayMs = 300;
            return reply;
        });
        record(10);
        QVERIFY(m_peer->waitForRequests(1));
        // Stored while the batch is under way: no second upload starts, and they are kept.
        record(2, KVAnalyticsEventKey::search_file);
        // Twelve records are stored at this point; the reply removes the ten that were sent and
        // leaves two.
        QTRY_COMPARE(m_store.getAlanyticCount(), 2);
        QCOMPARE(m_peer->requestCount(), 1);
        QCOMPARE(fieldsOf(m_store.loadAnalytics().first().item.event).value(0),
                 QString("eiphone_search_file"));
    }

    void uploadFromAWorkerThreadRunsOnTheMainThread()
    {
        // Eight events here and two on the worker make ten, so the threshold is reached off the
        // main thread. The join finishes before the main event loop runs again.
        record(8);
        std::thread worker([this] { record(2, KVAnalyticsEventKey::upload); });
        worker.join();
        QTRY_COMPARE(m_peer->requestCount(), 1); // sent once the main thread runs
        // Nine separators stand between ten records.
        QCOMPARE(sentBody(0).count(KVAnalyticsRecordSeparator), 9);
        QTRY_COMPARE(m_store.getAlanyticCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst_analytics.moc"
