// Opening a full-size picture (4000 by 3000, JPEG) that is not on the device, at the "raw" browse
// level, on the tablet layout against the development server: from the tap (the opener showing the
// previewer, as a tapped row does) until the picture is set on the view and painted, with the
// fade drawn. A 1 ms timer on the main thread measures the longest the main thread was kept from
// it from the tap until the first tick after the picture was painted ("picture_main_thread_ms").
// The reference is curl fetching the same file plus a bare QImageReader decode of it, against the
// client's time from the tap to the picture set on the view, less the 0.1 s the previewer waits
// after a whole file ("picture_open_ratio"). Runs alternate in pairs; figures are medians.
#include "../common/BenchSupport.h"
#include "common/KVScreenTestEnvironment.h"

#include "Browse/KVFileOpener.h"
#include "Browse/KVPicPreviewViewController.h"
#include "Kit/KVCachedFileBuilder.h"
#include "Platform/Media/ZoomImageView.h"
#include "Platform/UI/ViewTransition.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Storage/KVConfSection.h"
#include "Storage/KVLocalDiskManager.h"
#include "Storage/KorvelDBHelper.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPairs = 7;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kShowAfterDownloadSeconds = 0.1;

// A picture with the detail of a photo: shapes under fine noise, so that it is as large and as slow
// to decode as a camera's picture of that size (a smooth drawing decodes far faster).
QByteArray photo()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator random(7);
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(90, 120, 150));
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 400; ++i) {
            painter.setBrush(QColor(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256))));
            const int r = int(random.bounded(kHeight / 6)) + 20;
            painter.drawEllipse(QPoint(int(random.bounded(kWidth)), int(random.bounded(kHeight))), r, r);
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int n = int(random.bounded(48)) - 24;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

QByteArray fixture(const QByteArray &picture)
{
    return R"({"accounts": [{"name": "bench", "password": "bench123", "items": [
        {"path": "/大图", "dir": true},
        {"path": "/大图/原始图.jpg", "base64": ")" +
           picture.toBase64() + R"("}]}]})";
}

// Watches the main thread and the previewer during one opening.
class Opening : public QObject
{
public:
    Opening()
    {
        // The first tick after the paint closes the stretch that held the paint.
        m_gaps.onTick = [this](qint64 now) {
            if (m_paintedNs >= 0 && now > m_paintedNs) {
                m_done = true;
                m_gaps.stop();
                m_loop.quit();
            }
        };
    }

    // Seconds from the tap to the picture set on the view; negative when it did not come.
    double run(KVMainViewSplitViewController *split, const QList<KVFileListItemDescPtr> &items)
    {
        m_setNs = -1;
        m_paintedNs = -1;
        m_done = false;
        m_view = nullptr;
        m_gaps.start();
        KVFileOpener::showViewer(split, KVViewerKind::Pictures,
                                 {.items = items, .index = 0, .item = items.value(0), .tablet = true});
        auto *screen = qobject_cast<KVPicPreviewViewController *>(split->detailNavigationController()->topViewController());
        if (!screen)
            return -1;
        m_view = screen->scrollView();
        m_view->installEventFilter(this);
        connect(m_view, &ZoomImageView::zoomChanged, this, [this] {
            if (m_setNs < 0 && !m_view->image().isNull())
                m_setNs = m_gaps.elapsedNs();
        });
        // A plain event loop: a test wait would sleep 10 ms between its looks.
        QTimer::singleShot(60000, &m_loop, &QEventLoop::quit);
        if (!m_done)
            m_loop.exec();
        const bool came = m_done;
        m_gaps.stop();
        m_view->removeEventFilter(this);
        disconnect(m_view, nullptr, this, nullptr);
        return came && m_setNs >= 0 ? m_setNs / 1e9 : -1;
    }
    double longestGapMs() const { return m_gaps.longestNs() / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Paint && m_paintedNs < 0 && m_view &&
            !m_view->image().isNull())
            m_paintedNs = m_gaps.elapsedNs();
        return false;
    }

private:
    Bench::MainThreadGaps m_gaps;
    QEventLoop m_loop;
    qint64 m_setNs = -1;
    qint64 m_paintedNs = -1;
    bool m_done = false;
    QPointer<ZoomImageView> m_view;
};

// Nothing of the picture left on the device, and the detail pane empty.
void forget(KVMainViewSplitViewController *split)
{
    split->detailNavigationController()->setViewControllers({new ViewController}, false);
    KVLocalDiskManager::sharedKVLocalDiskManager().cleanCurUserAllCachedFiles();
    QDir(KVCachedDataFolder()).removeRecursively();
    UITest::settle(300);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Device::prepareDisplayScale(argc, argv);
    QApplication app(argc, argv);
    ViewTransition::setInstant(false); // the fade is drawn, as a user sees it
    Bench::printLoad();

    KVScreenTestEnvironment env;
    QString error;
    const QByteArray picture = photo();
    if (!env.startServer(&error, fixture(picture)))
        return Bench::fail(error);
    env.reset(Device::Tablet);
    if (!env.logInSession(QStringLiteral("bench"), QStringLiteral("bench123"), &error))
        return Bench::fail(error);
    if (!KorvelDBHelper::addSectionValue(KVConfSection::ImageBrowseLevel, QStringLiteral("raw")))
        return Bench::fail("the browse level was not stored");
    const KVFileListItemDescPtr folder = KVScreenTest::named(env.listing("0"), QStringLiteral("大图"));
    if (!folder)
        return Bench::fail("no folder");
    KVAccountInfo::sharedKVAccountInfo().setCurFileListItemDesc(folder);
    const QList<KVFileListItemDescPtr> items = env.listing(folder->dirID());
    if (items.size() != 1)
        return Bench::fail("no picture");
    const QString mediaURL = QStringLiteral("http://%1/media/%2").arg(env.server.hostPort(), items[0]->dirID());

    Window window;
    auto *split = new KVMainViewSplitViewController;
    split->setViewControllers(
        {new NavigationController(new ViewController), new NavigationController(new ViewController)});
    window.setRootViewController(split);
    window.makeKeyAndVisible();
    UITest::settle(300);

    QTemporaryDir scratch;
    const QString fetched = scratch.filePath(QStringLiteral("fetched.jpg"));
    Opening opening;
    std::vector<double> gaps;
    forget(split);
    opening.run(split, items); // warm up the connection, the server's cache and the decoder
    forget(split);
    const Bench::Paired figures = Bench::paired(
        kPairs,
        [&](int) {
            const double seconds = opening.run(split, items);
            gaps.push_back(opening.longestGapMs());
            forget(split);
            return seconds < 0 ? -1 : std::max(1e-6, seconds - kShowAfterDownloadSeconds);
        },
        [&](int) {
            QFile::remove(fetched);
            QElapsedTimer clock;
            clock.start();
            if (Bench::timeProcess("curl", {"-s", "-f", "-o", fetched, mediaURL}) < 0)
                return -1.0;
            QImageReader reader(fetched);
            const QImage picture = reader.read();
            const double seconds = clock.nsecsElapsed() / 1e9;
            return picture.size() == QSize(kWidth, kHeight) ? seconds : -1.0;
        });
    if (figures.failed())
        return Bench::fail("an opening failed");
    std::printf("picture_size: %dx%d\n", kWidth, kHeight);
    std::printf("picture_bytes: %lld\n", QFileInfo(fetched).size());
    std::printf("picture_open_client_ms: %.1f\n", figures.client * 1000);
    std::printf("picture_open_reference_ms: %.1f\n", figures.reference * 1000);
    std::printf("picture_open_ratio: %.3f\n", figures.ratio);
    std::printf("picture_main_thread_ms: %.1f\n", Bench::median(gaps));
    std::printf("picture_main_thread_max_ms: %.1f\n", *std::max_element(gaps.begin(), gaps.end()));
    Bench::printLoad();
    env.close();
    return 0;
}
