/*
 * Checks that the shared orientation record starts at 0 and returns the code last set, and that of
 * the codes 0 to 4 just 3 and 4 count as landscape.
 */
#include "Kit/KVCurInterfaceOrientation.h"

#include <QtTest>

class TestOrientation : public QObject
{
    Q_OBJECT
private slots:
    void recordsTheLastAcceptedCode()
    {
        auto &record = KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation();
        // The record is one object for the whole process, so this holds only while nothing has
        // called setCur before; a test that sets a code has to come after this one.
        QCOMPARE(record.cur(), 0);
        record.setCur(KVCurInterfaceOrientation::LandscapeLeft);
        QCOMPARE(KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation().cur(), 4);
        QCOMPARE(&KVCurInterfaceOrientation::sharedKVCurInterfaceOrientation(), &record);
    }

    void landscapeCodes()
    {
        QVERIFY(KVCurInterfaceOrientation::isLandscape(3));
        QVERIFY(KVCurInterfaceOrientation::isLandscape(4));
        QVERIFY(!KVCurInterfaceOrientation::isLandscape(0));
        QVERIFY(!KVCurInterfaceOrientation::isLandscape(1));
        QVERIFY(!KVCurInterfaceOrientation::isLandscape(2));
    }
};

QTEST_GUILESS_MAIN(TestOrientation)
#include "tst_orientation.moc"
