/*
 * Checks the signed query strings that KVWebServiceSignHelper produces, together with the
 * percent-encoding and MD5 functions. A test adds parameters to a helper, usually sets a key, and
 * asks for the query, which holds the pairs in key order, encoded, with the signature last.
 * Expected signatures are computed by a local MD5 function. Configuration, user name, device idiom
 * and the fixed time are shared by the whole process, so initTestCase sets what the tests rely on,
 * and a test that changes the user, the idiom or the time puts it back.
 */
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Protocol/KVWebServiceSignHelper.h"
#include "Protocol/jEncryptionUtility.h"
#include "Protocol/jString.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

// The signature computed apart from the code under test: MD5 of the encoded signed text.
QString md5Upper(const QString &encoded)
{
    // Encodes nothing itself: the caller passes text that is already percent-encoded, key
    // included. The 16 digest bytes become 32 upper-case hexadecimal digits.
    return QString::fromLatin1(
        QCryptographicHash::hash(encoded.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// Consists of letters and digits alone, which percent-encoding leaves unchanged, so the tests can
// append it as it is to encoded text.
const QString kKey = QStringLiteral("KORVELDEVSIGNINGKEY0123456789ABCDE");

} // namespace

class TestSigning : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        KVConfig::shared().setValue(QStringLiteral("app_id"), QStringLiteral("1000001"));
        KVConfig::shared().setValue(QStringLiteral("bundle_version"), QStringLiteral("1.0.0"));
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(QStringLiteral("alice"));
        // addCurDateTime takes its value from this fixed time. With a running clock the timestamp,
        // and with it the signature, would differ on every run.
        KVWebServiceSignHelper::setCurrentDateTimeForTesting(QDateTime(QDate(2013, 5, 1), QTime(10, 0, 0)));
    }

    void encoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("timestamp") << "2013-05-01 10:00:00"
                                   << "2013-05-01%2010%3A00%3A00";
        // Ampersand, equals sign and plus are kept although they have a meaning in a query, so an
        // already joined list of pairs can be encoded in one pass without losing its separators.
        QTest::newRow("kept as they are") << "Az09-_.~'&=+"
                                          << "Az09-_.~'&=+";
        QTest::newRow("forced into escapes") << ":/!*();@$,?%#[]"
                                             << "%3A%2F%21%2A%28%29%3B%40%24%2C%3F%25%23%5B%5D";
        QTest::newRow("other ASCII") << " \"<>\\^`{|}"
                                     << "%20%22%3C%3E%5C%5E%60%7B%7C%7D";
        // Unlike the ASCII apostrophe, which is kept, this character is U+2019 and is escaped as
        // its three UTF-8 bytes.
        QTest::newRow("typographic apostrophe") << QString::fromUtf8("’") << "%E2%80%99";
        QTest::newRow("Chinese") << QString::fromUtf8("网盘 a") << "%E7%BD%91%E7%9B%98%20a";
        QTest::newRow("line break and tab") << "a\nb\t"
                                            << "a%0Ab%09";
        QTest::newRow("empty") << ""
                               << "";
    }
    void encoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(jString::httpURLEncode(text), encoded);
        // Matters for the empty row: empty text must give an empty result and not a null one, a
        // difference QCOMPARE does not see.
        QVERIFY(!jString::httpURLEncode(text).isNull());
    }

    void nullAnswers()
    {
        QVERIFY(jString::httpURLEncode(QString()).isNull());
        QVERIFY(jEncryptionUtility::MD5(QString()).isNull());
        // Stricter than the encoder: MD5 answers null for empty text as well as for null text.
        QVERIFY(jEncryptionUtility::MD5(QString("")).isNull());
        // The digest is in lower case here, while a signature is in upper case.
        QCOMPARE(jEncryptionUtility::MD5(QStringLiteral("abc")),
                 QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    }

    void folderListQuery()
    {
        // A folder-list request: the common parameters, the method, its own, the timestamp.
        KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
        helper.getHeaderParams(QStringLiteral("AUTH1"));
        helper.addParam(QStringLiteral("method"), QStringLiteral("qorta_api_file_list_id"));
        helper.addParam(QStringLiteral("thumbtype"), QStringLiteral("2"));
        helper.addParam(QStringLiteral("dirid"), QStringLiteral("0"));
        helper.addCurDateTime();
        helper.setSignKey(kKey);
        // The parameters were added as method, thumbtype, dirid and timestamp but come out sorted
        // among the common ones. For example, thumbtype precedes timestamp because "h" sorts
        // before "i".
        const QString encodedQ = QStringLiteral(
            "appid=1000001&authcode=AUTH1&busiClientType=iphone&busiClientVersion=1.0.0&dirid=0&format=xml"
            "&method=qorta_api_file_list_id&thumbtype=2&timestamp=2013-05-01%2010%3A00%3A00&usercode=alice"
            "&v=1.1&zipenable=false");
        // The key follows the last encoded pair directly, with no separator, and "&sign=" is not
        // part of the signed text.
        const QString sign = md5Upper(encodedQ + kKey);
        QCOMPARE(helper.getEncodeSignParamsAPI(), encodedQ + QStringLiteral("&sign=") + sign);
    }

    void keyOrderByCodeUnit_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("query");
        QTest::newRow("busi keys") << QStringList{"busiParam", "busiClientVersion", "busiClientType"}
                                   << "busiClientType=1&busiClientVersion=1&busiParam=1";
        QTest::newRow("m keys") << QStringList{"mobile", "method", "md5"} << "md5=1&method=1&mobile=1";
        QTest::newRow("upper before lower") << QStringList{"b", "a", "Z", "B"} << "B=1&Z=1&a=1&b=1";
        // The underscore is 5F and "b" is 62, so "a_" comes before "ab", and the bare prefix "a"
        // precedes both.
        QTest::newRow("prefix first") << QStringList{"ab", "a", "a_"} << "a=1&a_=1&ab=1";
        // Shows that sorting happens before encoding: the character is U+540D and follows "z",
        // whereas its encoded form starts with "%" and would come first.
        QTest::newRow("non-ASCII last") << QStringList{QString::fromUtf8("名"), "z"} << "z=1&%E5%90%8D=1";
    }
    void keyOrderByCodeUnit()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, query);
        KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
        for (const QString &key : keys)
            helper.addParam(key, QStringLiteral("1"));
        // Including "&sign=" in the prefix proves that no further parameter stands between the
        // listed ones and the signature.
        QVERIFY(helper.getEncodeSignParamsAPI().startsWith(query + QStringLiteral("&sign=")));
    }

    void valuesKeepAmpersandEqualsPlusApostrophe()
    {
        // These four stay as they are both in the signed text and in the query.
        KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
        helper.addParam(QStringLiteral("dname"), QString::fromUtf8("a&b=c+d'e #/网"));
        helper.setSignKey(kKey);
        const QString encodedQ = QStringLiteral("dname=a&b=c+d'e%20%23%2F%E7%BD%91");
        QCOMPARE(helper.getEncodeSignParamsAPI(), encodedQ + "&sign=" + md5Upper(encodedQ + kKey));
        // The static function takes the plain text and does the encoding itself, so it must arrive
        // at the same signature as the helper above.
        QCOMPARE(KVWebServiceSignHelper::signature(QString::fromUtf8("dname=a&b=c+d'e #/网"), kKey),
                 md5Upper(encodedQ + kKey));
    }

    void keySetTwiceKeepsTheLast()
    {
        KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
        helper.addParam(QStringLiteral("dirid"), QStringLiteral("1"));
        helper.addParam(QStringLiteral("dirid"), QStringLiteral("2"));
        QVERIFY(helper.getEncodeSignParamsAPI().startsWith(QStringLiteral("dirid=2&sign=")));
    }

    void missingKeySignsWithStandIn()
    {
        KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
        helper.addParam(QStringLiteral("mobileNo"), QStringLiteral("13800000000"));
        QVERIFY(helper.signKey().isNull());
        // With no key set, the text "(null)" is signed in its place. It is encoded like any key,
        // so its parentheses enter the digest as %28 and %29.
        QCOMPARE(helper.getEncodeSignParamsAPI(),
                 QStringLiteral("mobileNo=13800000000&sign=") +
                     md5Upper(QStringLiteral("mobileNo=13800000000%28null%29")));
    }

    void signatureChangesWithEveryInput()
    {
        // Returns just the signature of a small request, so the results differ only through key,
        // value or time. The time has to be set before addCurDateTime reads it.
        const auto query = [](const QString &key, const QString &value, const QDateTime &when) {
            KVWebServiceSignHelper::setCurrentDateTimeForTesting(when);
            KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
            helper.addParam(QStringLiteral("dirid"), value);
            helper.addCurDateTime();
            helper.setSignKey(key);
            const QString text = helper.getEncodeSignParamsAPI();
            // Skips the six characters of "&sign=".
            return text.mid(text.indexOf(QStringLiteral("&sign=")) + 6);
        };
        const QDateTime t0(QDate(2013, 5, 1), QTime(10, 0, 0));
        // The first entry is the reference; the others change the key, the value and the time by
        // one second, one input at a time.
        const QStringList signatures{query(kKey, "1", t0), query(kKey + "X", "1", t0), query(kKey, "2", t0),
                                     query(kKey, "1", t0.addSecs(1))};
        // Puts the common time back before the checks, since a failing check would leave the
        // function early and later tests would see the wrong time.
        KVWebServiceSignHelper::setCurrentDateTimeForTesting(t0);
        // A set drops duplicates, so a size of 4 means that all the signatures differ.
        QCOMPARE(QSet<QString>(signatures.begin(), signatures.end()).size(), 4);
        for (const QString &sign : signatures)
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(sign).hasMatch(),
                     qPrintable(sign));
    }

    void commonParametersFollowTheSession()
    {
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(QString::fromUtf8("张三"));
        kvSetDeviceIdiom(KVDeviceIdiom::Tablet);
        KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
        // An empty code still yields "authcode=" in the query; the parameter is not left out.
        helper.getHeaderParams(QString(""));
        const QString query = helper.getEncodeSignParamsAPI();
        // Idiom and user are restored before the check, so that a failure here does not carry over
        // into the next tests.
        kvSetDeviceIdiom(KVDeviceIdiom::Phone);
        KVAccountInfo::sharedKVAccountInfo().KVUserInfo()->setUserName(QStringLiteral("alice"));
        QVERIFY(query.startsWith(
            QStringLiteral("appid=1000001&authcode=&busiClientType=ipad&busiClientVersion=1.0.0"
                           "&format=xml&usercode=%E5%BC%A0%E4%B8%89&v=1.1&zipenable=false&sign=")));
    }

    void helpersAreIndependent()
    {
        KVWebServiceSignHelper first = KVWebServiceSignHelper::defaultHelper();
        KVWebServiceSignHelper second = KVWebServiceSignHelper::defaultHelper();
        // Both helpers are filled before either is read, so parameters kept in common would show
        // up as "a=1&b=2".
        first.addParam(QStringLiteral("a"), QStringLiteral("1"));
        second.addParam(QStringLiteral("b"), QStringLiteral("2"));
        QVERIFY(first.getEncodeSignParamsAPI().startsWith(QStringLiteral("a=1&sign=")));
        QVERIFY(second.getEncodeSignParamsAPI().startsWith(QStringLiteral("b=2&sign=")));
    }
};

QTEST_GUILESS_MAIN(TestSigning)
#include "tst_signing.moc"
