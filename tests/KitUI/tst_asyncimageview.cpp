/*
 * Runs the remote image view against a local HTTP peer and looks at its child widgets to tell what
 * it shows. A load puts up a spinner, fetches the URL, then swaps spinner and placeholder for an
 * image view and stores the picture in the shared cache under the URL. That cache outlives each
 * test, so every test uses a path of its own; a reused URL could be served without a request.
 */
#include "Kit/ImageCache.h"
#include "Kit/UI/AsyncImageView.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/View.h"
#include "common/KVTestHttpPeer.h"

#include <QBuffer>
#include <QtTest>

namespace {

// PNG is lossless, so the tests can compare a decoded pixel with the exact colour drawn here.
QByteArray png(QColor colour, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A cell's view: a placeholder icon first, then the remote picture.
struct Cell
{
    // Has to be declared before the other members, which are initialised in order and take it as
    // their ancestor. Destroying it deletes the view and the placeholder, so neither needs a
    // delete.
    QWidget root;
    AsyncImageView *view = new AsyncImageView(&root);
    QWidget *placeholder = new QWidget(view);

    Cell() { view->resize(40, 40); }
    QList<ImageView *> images() const { return view->findChildren<ImageView *>(); }
    QWidget *spinner() const { return View::withTag(view, AsyncImageView::spinnerTag); }
};

} // namespace

class TestAsyncImageView : public QObject
{
    Q_OBJECT
private slots:
    void fetchesShowsAndCaches()
    {
        KVTestHttpPeer peer;
        const QByteArray body = png(Qt::red);
        peer.enqueue(KVTestHttpReply::withBody(body));
        const QString url = QString::fromLatin1(peer.url("/thumb/red.png"));
        Cell cell;
        // A guarded pointer, because the load may delete the placeholder as well as detach it; the
        // check further down holds in both cases.
        QPointer<QWidget> placeholder = cell.placeholder;

        cell.view->loadImageFromURL(url);
        QVERIFY(cell.spinner());
        QCOMPARE(cell.spinner()->size(), QSize(20, 20));
        // The spinner covers pixels 10 to 29, and QRect rounds the centre of that, 19.5, down to
        // 19.
        QCOMPARE(cell.spinner()->geometry().center(), QPoint(19, 19)); // centred in 40 by 40
        QVERIFY(placeholder);
        QTRY_COMPARE(cell.images().size(), 1);
        QVERIFY(!cell.spinner());
        QVERIFY(!View::subviews(cell.view).contains(placeholder.data()));
        ImageView *image = cell.images().first();
        QCOMPARE(image->geometry(), QRect(0, 0, 40, 40));
        QCOMPARE(image->contentMode(), ImageView::ScaleAspectFit);
        QCOMPARE(image->image().toImage().pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(peer.requests().first().method, QByteArray("GET"));
        QVERIFY(ImageCache::shared().contains(url));

        // Another view of the same URL takes it from the cache: no spinner, no request.
        Cell again;
        again.view->setScaleFill(true);
        // The checks that follow do not wait: on a cache hit the picture has to be in place before
        // this call returns.
        again.view->loadImageFromURL(url);
        QVERIFY(!again.spinner());
        QCOMPARE(again.images().size(), 1);
        QCOMPARE(again.images().first()->contentMode(), ImageView::ScaleToFill);
        QCOMPARE(View::subviews(again.view), QList<QWidget *>{again.images().first()});
        QCOMPARE(peer.requestCount(), 1);
    }

    void aNewLoadCancelsTheOneUnderWay()
    {
        KVTestHttpPeer peer;
        // Answers by path and not by queue, since the order in which the two requests arrive is
        // not fixed and the cancelled one may not arrive at all.
        peer.setHandler([](const KVTestHttpRecord &record) {
            KVTestHttpReply reply =
                KVTestHttpReply::withBody(png(record.target.contains("slow") ? Qt::red : Qt::blue));
            if (record.target.contains("slow"))
                reply.delayMs = 200;
            return reply;
        });
        Cell cell;
        cell.view->loadImageFromURL(QString::fromLatin1(peer.url("/slow.png")));
        cell.view->loadImageFromURL(QString::fromLatin1(peer.url("/fast.png")));
        QTRY_COMPARE(cell.images().size(), 1);
        // 300 ms outlasts the 200 ms delay. Without this wait the test would end before a late red
        // picture could replace the blue one.
        QTest::qWait(300); // the slow reply has come and gone by now
        QCOMPARE(cell.images().size(), 1);
        QCOMPARE(cell.images().first()->image().toImage().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(cell.view->urlString(), QString::fromLatin1(peer.url("/fast.png")));
    }

    void aFailedLoadLeavesThePlaceholder()
    {
        KVTestHttpPeer peer;
        peer.enqueue(KVTestHttpReply::hangUp());
        Cell cell;
        cell.view->loadImageFromURL(QString::fromLatin1(peer.url("/gone.png")));
        QTRY_VERIFY(!cell.view->isLoading());
        QVERIFY(!cell.spinner());
        // The placeholder is the only child left, so a failed load removes the spinner but adds no
        // empty image view.
        QCOMPARE(View::subviews(cell.view), QList<QWidget *>{cell.placeholder});
    }

    void onlyHttpAndHttpsAreFetched()
    {
        QTemporaryFile local;
        QVERIFY(local.open());
        // The file holds a real picture, so if file URLs were fetched an image would appear; its
        // absence shows that the scheme is refused.
        local.write(png(Qt::green));
        local.flush();
        Cell cell;
        cell.view->loadImageFromURL(QUrl::fromLocalFile(local.fileName()).toString());
        QTRY_VERIFY(!cell.view->isLoading());
        QVERIFY(cell.images().isEmpty());
        QCOMPARE(View::subviews(cell.view), QList<QWidget *>{cell.placeholder});

        cell.view->loadImageFromURL(QString());
        QVERIFY(!cell.view->isLoading());
        QVERIFY(!cell.spinner());
    }

    void dataThatIsNoImageIsFetchedAgainNextTime()
    {
        KVTestHttpPeer peer;
        // A handler and not a single queued reply, because the same URL has to be answered twice.
        peer.setHandler(
            [](const KVTestHttpRecord &) { return KVTestHttpReply::withBody("<html>404</html>"); });
        const QString url = QString::fromLatin1(peer.url("/broken.png"));
        Cell cell;
        cell.view->loadImageFromURL(url);
        QTRY_COMPARE(cell.images().size(), 1);
        // Unlike a broken connection, a reply that cannot be decoded still puts up an image view,
        // with a null image in it.
        QVERIFY(cell.images().first()->image().isNull());
        cell.view->loadImageFromURL(url);
        // Loading right after the call shows that the cache gave no hit, so a bad reply does not
        // block a later good one.
        QVERIFY(cell.view->isLoading());
        QTRY_VERIFY(!cell.view->isLoading());
        QCOMPARE(peer.requestCount(), 2);
    }

    void aViewFreedWhileLoadingHearsNothing()
    {
        KVTestHttpPeer peer;
        KVTestHttpReply slow = KVTestHttpReply::withBody(png(Qt::red));
        slow.delayMs = 100;
        peer.enqueue(slow);
        auto *cell = new Cell;
        cell->view->loadImageFromURL(QString::fromLatin1(peer.url("/freed.png")));
        // Frees the view while the reply is still 100 ms away. The wait then runs past that
        // moment, so a callback into the freed view would happen within this test.
        delete cell;
        QTest::qWait(250);
        // The picture is not cached either: the load ends with its view and does not carry on in
        // the background.
        QVERIFY(!ImageCache::shared().contains(QString::fromLatin1(peer.url("/freed.png"))));
    }
};

QTEST_MAIN(TestAsyncImageView)
#include "tst_asyncimageview.moc"
