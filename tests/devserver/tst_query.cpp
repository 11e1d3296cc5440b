// The server's reading of signed queries, whose values keep "&", "=" and "+" unescaped: a
// value ends only where the method's next parameter begins; ambiguity is settled by the
// fixed-form values or refused. The same reading masks the secrets of the request log.
#include "DevQuery.h"

#include "Protocol/KVWebServiceSignHelper.h"

#include <QtTest>

namespace {

using Params = QList<QPair<QString, QString>>;

// Builds the query with the client's own helper, so the parser is tested on what the client really
// sends. Parameters are written in the order they are added, and the parser depends on that order:
// method goes ahead of the method's own parameters, and the time comes after them.
QByteArray apiQuery(const QString &method, const Params &params)
{
    KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
    helper.getHeaderParams(QStringLiteral("0123abcd"));
    helper.addParam(QStringLiteral("method"), method);
    for (const auto &p : params)
        helper.addParam(p.first, p.second);
    helper.addCurDateTime();
    // The signature check in the tests uses this same key, which must be set before the query is
    // encoded.
    helper.setSignKey(QStringLiteral("KEY"));
    return helper.getEncodeSignParamsAPI().toUtf8();
}

// The account family's form: unlike apiQuery it adds no header parameters, time or key.
QByteArray accountQuery(const QString &method, const Params &params)
{
    KVWebServiceSignHelper helper = KVWebServiceSignHelper::defaultHelper();
    helper.addParam(QStringLiteral("method"), method);
    for (const auto &p : params)
        helper.addParam(p.first, p.second);
    return helper.getEncodeSignParamsAPI().toUtf8();
}

} // namespace

class TestDevQuery : public QObject
{
    Q_OBJECT

private slots:
    // Each row is used as a folder name in the middle of a query, with parameters on both sides of
    // it.
    void valuesKeepReservedCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand and a key that is not the method's") << "x&e=1";
        QTest::newRow("equals") << "a=b==c";
        QTest::newRow("plus") << "1+1 2";
        QTest::newRow("percent") << "100%25 %zz %";
        QTest::newRow("the next key with a bad value") << "x&format=1";
        // The hardest neighbour: the raw text holds "&format=xml" twice in a row, and the first
        // one has to stay in the name.
        QTest::newRow("the next key with a good value") << "x&format=xml";
        QTest::newRow("its own key") << "a&dname=b";
        QTest::newRow("the method") << "x&method=qorta_api_search";
        QTest::newRow("the signature") << "x&sign=ABC";
        QTest::newRow("Chinese") << "新建 文件夹&说明=一";
        QTest::newRow("ends with an ampersand") << "x&";
        QTest::newRow("only separators") << "&&=&";
    }

    // Checks the neighbours as well as the name, since a value that ends too early or too late
    // also spoils the parameter beside it.
    void valuesKeepReservedCharacters()
    {
        QFETCH(QString, name);
        const QByteArray raw = apiQuery("qorta_api_dir_add_id", {{"dirid", "12"}, {"dname", name}});
        const DevQuery query = DevQuery::parseSigned(raw, DevSignedFamily::Api);
        QVERIFY2(query.isValid(), raw.constData());
        QCOMPARE(query.value("dname"), name);
        QCOMPARE(query.value("dirid"), QStringLiteral("12"));
        QCOMPARE(query.value("format"), QStringLiteral("xml"));
        QCOMPARE(query.value("method"), QStringLiteral("qorta_api_dir_add_id"));
        // The signature is checked against the raw bytes, apart from how they were split into
        // values.
        QVERIFY(DevQuery::signatureMatches(raw, QStringLiteral("KEY")));
    }

    // The false "md5=x.bin" inside fname is not 32 hexadecimal digits, while the real md5 is; the
    // false "fsize=9" stands ahead of it, although the real fsize follows md5.
    void everyFreeValueOfAnUpload()
    {
        // Three free values in one query, each holding the names of the others.
        const Params params{{"dirid", "3"},
                            {"fname", "a&fsize=9&md5=x.bin"},
                            {"md5", "0123456789abcdef0123456789abcdef"},
                            {"fsize", "10"},
                            {"lastmodified", "2013-05-01 10:00:00&busiParam=@"},
                            {"busiParam", "@ext:bin&fname=z@size:10"}};
        const DevQuery query = DevQuery::parseSigned(apiQuery("qorta_api_file_upload_task_id", params), DevSignedFamily::Api);
        QVERIFY(query.isValid());
        for (const auto &p : params)
            QCOMPARE(query.value(p.first), p.second);
    }

    // A method the parser has no parameter list for must still be valid and give its name.
    void unknownMethodsStillRead()
    {
        const DevQuery query = DevQuery::parseSigned(apiQuery("qorta_api_no_such_method", {}), DevSignedFamily::Api);
        QVERIFY(query.isValid());
        QCOMPARE(query.value("method"), QStringLiteral("qorta_api_no_such_method"));
    }

    // Rows carry the raw query, its family and the expected fault. Fault::None marks a query that
    // has to be accepted, so the table also guards against refusing too much.
    void refusedQueries_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("fault");
        const int malformed = int(DevQuery::Fault::Malformed), ambiguous = int(DevQuery::Fault::Ambiguous);
        const int account = int(DevSignedFamily::Account), api = int(DevSignedFamily::Api);
        // Two free values side by side, the second's name inside the first: both readings fit.
        QTest::newRow("two readings, one well formed")
            << accountQuery("qorta_resetpwd_mobile", {{"mobileNo", "139"}, {"password", "p&securityCode=1"},
                                                      {"securityCode", "123456"}})
            << account << int(DevQuery::Fault::None);
        QTest::newRow("two readings of free values")
            << accountQuery("qorta_register_mobile", {{"mobileNo", "139"}, {"password", "p&resolution=r"},
                                                      {"securityCode", "1"}, {"systemInfo", "iphone"},
                                                      {"resolution", "iphone"}, {"clientType", "iphone"},
                                                      {"hardwareInfo", "ios"}, {"browser", "none"}})
            << account << ambiguous;
        // Without dname, the query goes from dirid straight to the parameters the helper adds, and
        // the required key is never found.
        QTest::newRow("a parameter missing")
            << apiQuery("qorta_api_dir_add_id", {{"dirid", "1"}}) << api << malformed;
        QTest::newRow("empty") << QByteArray() << api << malformed;
        QTest::newRow("signature only") << QByteArray("&sign=AB") << api << malformed;
        // The method has to come first; here it follows one of its parameters.
        QTest::newRow("out of order") << QByteArray("mobileNo=1&method=qorta_register_code") << account << malformed;
        // The 300 copies run together as "dname=adname=a"; the replacement puts "&" into the 299
        // joins. One repeated key, as in "a&dname=b" above, is still read, but this many candidate
        // starts must be refused as ambiguous.
        QByteArray crowded(QByteArray("dname=a").repeated(300));
        crowded.replace("adname", "a&dname");
        QTest::newRow("hundreds of possible starts")
            << apiQuery("qorta_api_dir_add_id", {{"dirid", "1"}, {"dname", crowded}}) << api << ambiguous;
    }

    void refusedQueries()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, family);
        QFETCH(int, fault);
        QCOMPARE(int(DevQuery::parseSigned(raw, DevSignedFamily(family)).fault()), fault);
    }

    // Only the secrets' values go, cut where the query reads; every other byte stays as sent.
    void maskedQueries_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("family"); // -1: a plain query
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("logged");
        const int account = int(DevSignedFamily::Account), api = int(DevSignedFamily::Api);
        QTest::newRow("plain") << QByteArray("loginName=a%26pwd%3D1&pwd=ABCDEF&loginType=iphone") << -1
                               << QByteArray("&pwd=ABCDEF&") << QByteArray("&pwd=***&");
        QTest::newRow("values holding the next key")
            << accountQuery("qorta_resetpwd_mobile",
                            {{"mobileNo", "139"}, {"password", "p&securityCode=1"}, {"securityCode", "123456"}})
            << account << QByteArray("&password=p&securityCode=1&securityCode=123456&")
            << QByteArray("&password=***&securityCode=***&");
        QTest::newRow("a secret's name inside a name")
            << apiQuery("qorta_api_dir_add_id", {{"dirid", "1"}, {"dname", "x&pwd=1"}}) << api << QByteArray()
            << QByteArray();
        QTest::newRow("a query that does not read")
            << apiQuery("qorta_api_manage_vexa_bind_cloud", {{"cloudpwd", "a&b=c+d"}}) << api
            << QByteArray("&cloudpwd=a&b=c+d&") << QByteArray("&cloudpwd=***&");
        QTest::newRow("a code of a binding")
            << apiQuery("qorta_api_manage_vexa_bind_mobile", {{"mobile", "139"}, {"securityCode", "42"}}) << api
            << QByteArray("&securityCode=42&") << QByteArray("&securityCode=***&");
    }

    void maskedQueries()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, family);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, logged);
        QByteArray expected = raw;
        if (!sent.isEmpty()) {
            QCOMPARE(raw.count(sent), 1);
            expected.replace(sent, logged);
        }
        const std::optional<DevSignedFamily> f =
            family < 0 ? std::nullopt : std::optional<DevSignedFamily>(DevSignedFamily(family));
        QCOMPARE(DevQuery::masked(raw, f, {"pwd", "password", "cloudpwd", "securityCode"}), expected);
    }

    // Ordinary percent-encoded queries. "%26" becomes "&" inside loginName and does not split it,
    // so splitting has to come before decoding. A repeated key and an empty key are both refused.
    void plainQueries()
    {
        const DevQuery query = DevQuery::parse("loginName=%E5%BC%A0%26x&pwd=AB&loginType=iphone");
        QVERIFY(query.isValid());
        QCOMPARE(query.value("loginName"), QStringLiteral("张&x"));
        QVERIFY(!DevQuery::parse("a=1&a=2").isValid());
        QVERIFY(!DevQuery::parse("=1").isValid());
    }
};

QTEST_GUILESS_MAIN(TestDevQuery)
#include "tst_query.moc"
