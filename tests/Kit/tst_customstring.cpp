/*
 * Pins down the edge cases of CustomString's digest, extension, trimming and emptiness helpers,
 * above all where null, empty and blank strings differ.
 */
#include "Kit/CustomString.h"

#include <QtTest>

class TestCustomString : public QObject
{
    Q_OBJECT
private slots:
    void md5_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QString("") << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("abc") << QString("abc") << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("utf8") << QString::fromUtf8("网盘") << "67bc37adcf6e7dff32b2aae0af3fdbbb";
        // The explicit length 7 keeps the NUL inside the QString. The digest equals that of "abc",
        // so what follows the NUL is left out.
        QTest::newRow("stops at NUL") << QString::fromUtf8("abc\0def", 7) << "900150983cd24fb0d6963f7d28e17f72";
    }
    void md5()
    {
        QFETCH(QString, text);
        QFETCH(QString, digest);
        QCOMPARE(CustomString::md5(text), digest);
    }

    void ext_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("upper") << "photo.JPG" << "jpg";
        QTest::newRow("two points") << "archive.tar.gz" << "gz";
        QTest::newRow("no point") << "README" << "";
        // The only point belongs to the folder part, so the name has no extension.
        QTest::newRow("point in folder only") << "a.b/readme" << "";
        QTest::newRow("path") << "/x/y/song.Mp3" << "mp3";
    }
    void ext()
    {
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QCOMPARE(CustomString::ext(name), ext);
        // QCOMPARE treats a null and an empty QString as equal, so this needs its own check.
        QVERIFY(!CustomString::ext(name).isNull());
    }

    void trimAndEmptiness()
    {
        QCOMPARE(CustomString::trim(" \n\t \r\n"), QString(""));
        QCOMPARE(CustomString::trim("  网盘 \n"), QString::fromUtf8("网盘"));
        QVERIFY(CustomString::isEmpty(QString("")));
        // Only a non-null string of length zero counts as empty here; null and blanks do not.
        QVERIFY(!CustomString::isEmpty(QString()));
        QVERIFY(!CustomString::isEmpty(QString(" ")));
    }
};

QTEST_GUILESS_MAIN(TestCustomString)
#include "tst_customstring.moc"
