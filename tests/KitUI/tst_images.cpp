/*
 * Asks KVImage::named for the images the screens use and checks that each comes back at its layout
 * size and at double density or better. The rows come from a fixed table plus two loops that
 * compose names from parts. A second test asks for names that must yield a null pixmap, so that a
 * missing image is never hidden by a substitute.
 */
#include "Kit/UI/KVImage.h"

#include <QtTest>

class TestImages : public QObject
{
    Q_OBJECT
private slots:
    // Every image the screens ask for by name, with the size in points they lay it out at.
    void named_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("points");
        // Some names carry an extension and some do not, and wz_nav_leftbtn and wz_leftnav_bg
        // appear both ways with one size. The lookup therefore has to accept either form.
        const QList<std::pair<const char *, QSize>> images = {
            {"wz_nav_leftbtn.png", {50, 30}},
            {"wz_nav_rightbtn.png", {50, 30}},
            {"wz_nav_leftbtn", {50, 30}},
            {"wz_leftnav_bg", {320, 44}},
            {"wz_leftnav_bg.png", {320, 44}},
            {"tabbar_bg_01.png", {320, 49}},
            {"wz_tab_00.png", {30, 30}},
            {"wz_tab_01.png", {30, 30}},
            {"wz_tab_02.png", {30, 30}},
            {"wz_tab_04.png", {30, 30}},
            {"wz_tab_05.png", {30, 30}},
            {"wz_search_btn", {30, 30}},
            {"wz_iphone_nav_detail", {30, 30}},
            {"wz_iphone_nav_preview", {30, 30}},
            {"ref.png", {30, 30}},
            {"ref_ipad.png", {30, 30}},
            {"wz_iphone_nav_uploaddbshow_del.png", {30, 30}},
            {"wz_iphone_nav_firetasks.png", {30, 30}},
            {"wz_iphone_nav_stoptasks.png", {30, 30}},
            {"btn_tvtask.png", {30, 30}},
            {"wz_rightnav_01_00.png", {30, 30}},
            {"wz_rightnav_01_01.png", {30, 30}},
            {"wz_rightnav_02.png", {30, 30}},
            {"wz_rightnav_03.png", {30, 30}},
            {"wz_rightnav_03_unsaved.png", {30, 30}},
            {"wz_rightnav_05.png", {30, 30}},
            {"wz_rightnav_06.png", {30, 30}},
            {"wz_iphone_detail_btn_commit_disable", {60, 60}},
            {"wz_iphone_detail_btn_share_disable.png", {60, 60}},
            {"btnRename.png", {200, 40}},
            {"btnDel.png", {200, 40}},
            {"wz_upload_dir", {30, 30}},
            {"wz_upload_local", {30, 30}},
            {"wz_upload_camra", {30, 30}},
            {"wz_upload_record", {30, 30}},
            {"wz_upload_list", {30, 30}},
            {"wz_myfile", {40, 40}},
            {"icon_dir.png", {40, 40}},
            {"icon_normal.png", {40, 40}},
            {"icon_pdf.png", {40, 40}},
            {"icon_gz.png", {40, 40}},
            {"diricon_normal.png", {75, 75}},
            {"cookie.png", {12, 12}},
            {"download_file.png", {120, 120}},
            {"download_jpeg.png", {120, 120}},
            {"VideoType.png", {75, 75}},
            {"Overlay.png", {75, 75}},
            {"rec_bt_rec.png", {64, 64}},
            {"rec_bt_stop.png", {64, 64}},
            {"rec_bt_pause.png", {64, 64}},
            {"rec_bt_resume", {64, 64}},
            {"rec_bt_cancel.png", {64, 64}},
            {"rec_bg_ipad.png", {320, 655}},
            {"rec_bg_iphone.png", {320, 416}},
            {"music_bg_ipad.png", {703, 748}},
            {"music_btn_begin_ipad.png", {50, 36}},
            {"music_btn_end_ipad.png", {50, 36}},
            {"music_btn_play_ipad.png", {30, 36}},
            {"music_btn_pause_ipad.png", {30, 36}},
            {"video_bg.png", {703, 704}},
            {"downloadFailed.jpg", {400, 300}},
            {"downloadFailed_iphone.png", {240, 180}},
            {"Default.png", {320, 480}},
            {"Default-568h.png", {320, 568}},
            {"Default-Landscape~ipad.png", {1024, 768}},
        };
        for (const auto &[name, points] : images)
            QTest::newRow(name) << QString(name) << points;
        // Two states times ten buttons give 20 rows, the first being
        // wz_iphone_detail_btn_save_normal.png.
        for (const char *state : {"normal", "click"})
            for (const char *button : {"save", "unsave", "openin", "rename", "more", "newdir", "opendir",
                                       "upload", "delete", "syn"}) {
                // The two-argument form of arg fills both places in one pass, so text inserted for
                // the first is not scanned again for markers.
                const QString name = QString("wz_iphone_detail_btn_%1_%2.png").arg(button, state);
                QTest::newRow(qPrintable(name)) << name << QSize(60, 60);
            }
        // A list icon for every kind of file the app can preview.
        for (const char *ext : {"jpg", "jpeg", "bmp", "png",  "gif", "tiff", "tif", "ico", "doc", "docx",
                                "xls", "xlsx", "ppt", "pptx", "pdf", "txt",  "h",   "cpp", "c",   "java",
                                "xml", "rtf",  "mp3", "aif",  "wav", "caf",  "flv", "mp4", "3gp", "mkv",
                                "avi", "webm", "rm",  "rmvb", "wmv", "mov",  "mpg"}) {
            const QString name = QString("icon_%1.png").arg(ext);
            // The extension "jpg" gives icon_jpg.png at 40 by 40 points. An extension added to the
            // previewable kinds needs an entry in this list to be covered.
            QTest::newRow(qPrintable(name)) << name << QSize(40, 40);
        }
    }
    void named()
    {
        QFETCH(QString, name);
        QFETCH(QSize, points);
        const QPixmap image = KVImage::named(name);
        // The name goes into the failure message, since a null pixmap says nothing about which
        // image was wanted.
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The device-independent size is the pixel size divided by the ratio: 80 by 80 pixels at
        // ratio 2 count as 40 by 40 points.
        QCOMPARE(image.deviceIndependentSize().toSize(), points);
        // An image of 40 by 40 pixels at ratio 1 would pass the size check too, so the density
        // needs its own.
        QVERIFY(image.devicePixelRatio() >= 2);
    }

    void unknownNamesGiveNothing()
    {
        // An unknown extension gets no generic icon from here; a caller wanting a fallback must
        // handle the null itself.
        QVERIFY(KVImage::named("icon_unknownext.png").isNull());
        // The table has download_jpeg.png; the shorter spelling is not an alias for it.
        QVERIFY(KVImage::named("download_jpg.png").isNull());
        // icon_pdf.png is a known name, but a path leading to it must not be followed.
        QVERIFY(KVImage::named("../images/icon_pdf.png").isNull());
        QVERIFY(KVImage::named("").isNull());
    }
};

// QPixmap needs a GUI application object, so the guiless main would not do.
QTEST_MAIN(TestImages)
#include "tst_images.moc"
