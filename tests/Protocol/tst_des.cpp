/*
 * Tests DesEncode at two levels: encrypt and decrypt work on raw bytes, while encryptUseDES and
 * decryptUseDES take text and carry the cipher as upper-case hex. A variant string such as "17:5"
 * redirects one entry of the expansion table, a null string keeps the published table, and the
 * default constructor takes the build's setting. Failure shows as a null result, whereas an empty
 * text gives an empty, non-null one. A malformed variant makes the object invalid, and it then
 * refuses to encrypt.
 */
#include "Protocol/DesEncode.h"

#include <QtTest>

// The login password's cipher: the published expansion table pins the core to a known
// vector; the build's variant must round-trip through the server's decoder.
class TestDes : public QObject
{
    Q_OBJECT
private slots:
    void knownVectorWithPublishedTable()
    {
        const DesEncode published{QString()};
        QVERIFY(published.isValid());
        const QByteArray key = QByteArray::fromHex("133457799BBCDFF1");
        const QByteArray plain = QByteArray::fromHex("0123456789ABCDEF");
        // Standard DES gives 85E813540F0AB405; without the exchange of the halves after the
        // last round the same key and block give this.
        QCOMPARE(published.encrypt(plain, key).toHex().toUpper(), QByteArray("4AD423A80F05780A"));
        QCOMPARE(published.decrypt(QByteArray::fromHex("4AD423A80F05780A"), key), plain);
    }

    void variantChangesTheCipher()
    {
        const QByteArray key("korveldv");
        const QByteArray plain("password");
        // Entry 17 of the 48 now takes bit 5 of the half block instead of bit 12.
        QVERIFY(DesEncode(QStringLiteral("17:5")).encrypt(plain, key) !=
                DesEncode(QString()).encrypt(plain, key));
        // The entry that already selects bit 12 changes nothing.
        QCOMPARE(DesEncode(QStringLiteral("17:12")).encrypt(plain, key),
                 DesEncode(QString()).encrypt(plain, key));
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("hexLength");
        // The UTF-8 bytes are filled up to blocks of 8, and each block gives 16 hex digits. Nine
        // bytes need two blocks, hence 32; exactly eight stay at 16 because no extra padding block
        // is added.
        QTest::newRow("8 ASCII, no padding") << "abcdefgh" << 16;
        QTest::newRow("1 ASCII") << "a" << 16;
        QTest::newRow("9 ASCII") << "abcdefghi" << 32;
        QTest::newRow("16 ASCII") << "abcdefghijklmnop" << 32;
        QTest::newRow("Chinese counts 3 bytes each: 9") << QString::fromUtf8("网盘密") << 32;
        QTest::newRow("8 UTF-8 bytes") << QString::fromUtf8("网盘ab") << 16;
        QTest::newRow("reserved characters") << "p@ss w&rd=+%" << 32;
    }
    void passwords()
    {
        QFETCH(QString, password);
        QFETCH(int, hexLength);
        const DesEncode configured; // the build's variant, as the login builder uses it
        QVERIFY(configured.isValid());
        const QString key = QStringLiteral("korveldv");
        const QString hex = configured.encryptUseDES(password, key);
        QCOMPARE(hex.size(), hexLength);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(hex).hasMatch());
        // The zero padding must be gone after decoding, or "a" would return with seven null
        // characters behind it.
        QCOMPARE(configured.decryptUseDES(hex, key), password);
        QCOMPARE(configured.decryptUseDES(hex.toLower(), key), password);
        QVERIFY(configured.decryptUseDES(hex, QStringLiteral("otherkey")) != password);
    }

    void pinnedVectorOfTheBundledVariant()
    {
        // Shared with the development server: the bundled variant and key.
        QCOMPARE(DesEncode(QStringLiteral("17:5"))
                     .encryptUseDES(QStringLiteral("secret12"), QStringLiteral("korveldv")),
                 QStringLiteral("4259852790907C08"));
    }

    void zeroPaddingAndKeyLength()
    {
        const DesEncode des{QStringLiteral("17:5")};
        const QByteArray key("korveldv");
        // The length 8 is given because the text constructor would stop at the first zero byte.
        // Short keys are filled with zeros in the same way, and longer ones count only up to their
        // eighth byte.
        QCOMPARE(des.encrypt("abc", key), des.encrypt(QByteArray("abc\0\0\0\0\0", 8), key));
        QCOMPARE(des.encrypt("abc", "k"), des.encrypt("abc", QByteArray("k\0\0\0\0\0\0\0", 8)));
        QCOMPARE(des.encrypt("abc", "korveldvEXTRA"), des.encrypt("abc", key));
        QCOMPARE(des.encryptUseDES(QString(""), QStringLiteral("korveldv")), QString(""));
        // QString compares null and empty as equal, so this line is what tells an empty password
        // from a failure.
        QVERIFY(!des.encryptUseDES(QString(""), QStringLiteral("korveldv")).isNull());
    }

    void malformedInput_data()
    {
        QTest::addColumn<QString>("cipherHex");
        QTest::newRow("odd length") << "ABC";
        QTest::newRow("half a block") << "0123456789ABCD";
        // QByteArray::fromHex on its own would silently skip the G, so this has to be refused
        // explicitly.
        QTest::newRow("not hex") << "0123456789ABCDEG";
        QTest::newRow("null") << QString();
    }
    void malformedInput()
    {
        QFETCH(QString, cipherHex);
        QVERIFY(DesEncode().decryptUseDES(cipherHex, QStringLiteral("korveldv")).isNull());
    }

    void malformedVariant_data()
    {
        QTest::addColumn<QString>("variant");
        // Entries run from 1 to 48 and bits from 1 to 32, so 0, 49 and 33 lie just outside.
        QTest::newRow("entry 0") << "0:5";
        QTest::newRow("entry 49") << "49:5";
        QTest::newRow("bit 33") << "17:33";
        QTest::newRow("no bit") << "17";
        QTest::newRow("words") << "a:b";
        QTest::newRow("three parts") << "1:2:3";
    }
    void malformedVariant()
    {
        QFETCH(QString, variant);
        const DesEncode des(variant);
        QVERIFY(!des.isValid());
        // An invalid variant must not fall back to the published table, which would produce a
        // cipher of the wrong kind without notice.
        QVERIFY(des.encryptUseDES(QStringLiteral("password"), QStringLiteral("korveldv")).isNull());
        QVERIFY(des.encrypt("password", "korveldv").isNull());
    }
};

QTEST_GUILESS_MAIN(TestDes)
#include "tst_des.moc"
