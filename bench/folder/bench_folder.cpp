// Opening a folder of 10,000 entries through the development server: from the listing request to
// the items delivered on the main thread, as a folder list gets them (the reply call, then the
// converter), against curl fetching the same signed listing. Runs alternate in pairs; the figures
// are medians. A 1 ms timer on the main thread measures the longest the main thread was kept from
// it during a client run ("folder_main_thread_ms").
#include "../common/BenchSupport.h"
#include "Model/KVAccountInfo.h"
#include "Protocol/KorvelWebService.h"
#include "Protocol/KorvelWebServiceHelper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 10'000;
constexpr int kPairs = 9;

QByteArray fixture()
{
    QByteArray items = "{\"path\": \"/many\", \"dir\": true}";
    for (int i = 0; i < kEntries; ++i)
        items += QStringLiteral(",{\"path\": \"/many/IMG_%1.jpg\", \"size\": %2, \"modified\": "
                                "\"2024-%3-%4 %5:%6:07\"}")
                     .arg(i, 5, 10, QLatin1Char('0'))
                     .arg(1000 + i % 997)
                     .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                     .arg(i % 24, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .toUtf8();
    return "{\"accounts\": [{\"name\": \"bench\", \"password\": \"bench123\", \"items\": [" + items + "]}]}";
}

// One listing through the client, timed from the request to the items on the main thread.
class FolderOpen : public KorvelWebServiceDelegate
{
public:
    FolderOpen() { m_service.setDelegate(this); }

    // Seconds, or a negative number when the listing did not come whole.
    double run(const QString &dirID)
    {
        m_items = 0;
        m_kept.clear(); // the previous run's, before the clock starts
        m_gaps.start();
        const KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        m_service.Service_Async_GetFileListAPI(session.authCode(), "", dirID, true, "bench");
        m_loop.exec();
        m_gaps.stop();
        return m_items == kEntries ? m_seconds : -1;
    }
    double longestGapMs() const { return m_gaps.longestNs() / 1e6; }

private:
    void onServiceReturn_GetFileList(int status, const KorvelServiceReply &result, const QVariant &) override
    {
        // Kept, as a folder list keeps its rows.
        if (status == 200)
            m_kept = KorvelWebServiceHelper::parseGetFileListResult(result);
        m_items = int(m_kept.size());
        m_seconds = m_gaps.elapsedNs() / 1e9;
        // The gap up to the delivery counts too.
        m_gaps.closeStretch();
        m_loop.quit();
    }
    void onServiceReturnFailed(const QVariant &) override { m_loop.quit(); }
    bool handlesServiceFailures() const override { return true; }

    KorvelWebService m_service;
    QEventLoop m_loop;
    Bench::MainThreadGaps m_gaps;
    double m_seconds = -1;
    int m_items = 0;
    QList<KVFileListItemDescPtr> m_kept;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Bench::printLoad();
    Bench::DevServer server;
    if (!server.start(dir.path(), fixture())) {
        std::fprintf(stderr, "the development server did not start\n");
        return 1;
    }
    const QString auth = Bench::logIn(server.host(), "bench", "bench123");
    QString dirID;
    for (const KVFileListItemDescPtr &item : KorvelWebServiceHelper::parseGetFileListResult(
             Bench::post(KorvelWebServiceHelper::URL_GetFileListAPI(auth, "", "0"))))
        if (item->itemName() == "many")
            dirID = item->dirID();
    if (dirID.isEmpty()) {
        std::fprintf(stderr, "no folder to list\n");
        return 1;
    }

    FolderOpen client;
    std::vector<double> gaps;
    client.run(dirID); // warm up the connection and the server's cache
    const Bench::Paired figures = Bench::paired(
        kPairs,
        [&](int) {
            const double seconds = client.run(dirID);
            gaps.push_back(client.longestGapMs());
            return seconds;
        },
        [&](int) {
            return Bench::timeProcess("curl", {"-s", "-f", "--compressed", "-X", "POST", "-o", "/dev/null",
                                               KorvelWebServiceHelper::URL_GetFileListAPI(auth, "", dirID)});
        });
    if (figures.failed()) {
        std::fprintf(stderr, "the listing failed\n");
        return 1;
    }
    std::printf("folder_entries: %d\n", kEntries);
    std::printf("folder_open_client_ms: %.1f\n", figures.client * 1000);
    std::printf("folder_open_curl_ms: %.1f\n", figures.reference * 1000);
    std::printf("folder_open_ratio: %.3f\n", figures.ratio);
    std::printf("folder_main_thread_ms: %.1f\n", Bench::median(gaps));
    std::printf("folder_main_thread_max_ms: %.1f\n", *std::max_element(gaps.begin(), gaps.end()));
    Bench::printLoad();
    return 0;
}
