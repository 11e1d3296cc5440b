/*
 * Checks how a service reply is judged and how values are picked from it. KorvelReplyOutcome::of
 * combines the HTTP status with the parsed XML into one of four kinds plus a code and a message.
 * KorvelReply::textAt follows a slash-separated path, and KorvelReplyNode walks the elements step
 * by step. Both lookups share the rule that an element must be unique to count as a single child,
 * and both answer a miss with null instead of an error.
 */
#include "Protocol/KorvelReplyOutcome.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QtTest>

namespace {
KorvelServiceReply read(const QByteArray &xml)
{
    // An empty result is passed on, since the rows for a missing and for an unparsable body need
    // exactly that reply.
    return jXMLToDictionaryReader::dictionaryForXMLData(xml);
}
} // namespace

class TestReplyOutcome : public QObject
{
    Q_OBJECT
private slots:
    void outcome_data()
    {
        QTest::addColumn<int>("http");
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        // The kinds go through the table as plain int, so the test casts outcome.kind() before
        // comparing.
        const int failure = int(KorvelReplyKind::HttpFailure), ok = int(KorvelReplyKind::Ok),
                  error = int(KorvelReplyKind::Error), other = int(KorvelReplyKind::OtherStatus);
        // The message comes from result_info when the status is ok and from error_info when it is
        // error.
        QTest::newRow("ok") << 200 << QByteArray(R"(<r status="ok"><result_info><msg>done</msg></result_info></r>)")
                            << ok << "" << "done";
        QTest::newRow("error with code")
            << 200 << QByteArray(R"(<r status="error"><error_info><code>751</code><msg>denied</msg></error_info></r>)")
            << error << "751" << "denied";
        // For code 752 the service's own text "x" is replaced by a fixed message asking the user
        // to log in again; the code itself is kept.
        QTest::newRow("752 asks for a new login")
            << 200 << QByteArray(R"(<r status="error"><error_info><code>752</code><msg>x</msg></error_info></r>)")
            << error << "752" << QStringLiteral("网络配置已变化，请重新登录");
        QTest::newRow("error without info") << 200 << QByteArray(R"(<r status="error"/>)") << error << "" << "";
        // A body of an error status is not read as the service's answer.
        QTest::newRow("http 500 with an ok body")
            << 500 << QByteArray(R"(<r status="ok"/>)") << failure << "" << "";
        // HTTP status 0 stands for no answer at all and counts as an HTTP failure, not as an
        // unknown status.
        QTest::newRow("no answer") << 0 << QByteArray() << failure << "" << "";
        // The code is still read from error_info even though the status is neither ok nor error.
        QTest::newRow("other status")
            << 200 << QByteArray(R"(<r status="busy"><error_info><code>9</code></error_info></r>)") << other << "9"
            << "";
        QTest::newRow("no status") << 200 << QByteArray("<r/>") << other << "" << "";
        // With HTTP 200 a body that does not parse ends up like one without a status: other, not
        // error.
        QTest::newRow("not parsed") << 200 << QByteArray("<r") << other << "" << "";
        QTest::newRow("status is case sensitive") << 200 << QByteArray(R"(<r status="OK"/>)") << other << "" << "";
    }

    void outcome()
    {
        QFETCH(int, http);
        QFETCH(QByteArray, xml);
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const KorvelReplyOutcome outcome = KorvelReplyOutcome::of(http, read(xml));
        QCOMPARE(int(outcome.kind()), kind);
        // Each predicate is compared with the expected kind, so one of them must be true and the
        // other three false.
        QCOMPARE(outcome.isOk(), kind == int(KorvelReplyKind::Ok));
        QCOMPARE(outcome.isError(), kind == int(KorvelReplyKind::Error));
        QCOMPARE(outcome.isHttpFailure(), kind == int(KorvelReplyKind::HttpFailure));
        QCOMPARE(outcome.isOtherStatus(), kind == int(KorvelReplyKind::OtherStatus));
        QCOMPARE(outcome.httpStatus(), http);
        QCOMPARE(outcome.code(), code);
        QCOMPARE(outcome.message(), message);
        // Rows without a code skip the first check. QLatin1String only points into the temporary
        // array, which lives until the end of the expression. No row uses 700, so the second check
        // must fail to match in each of them.
        QVERIFY(code.isEmpty() || outcome.hasCode(QLatin1String(code.toLatin1())));
        QVERIFY(!outcome.hasCode(QLatin1String("700")));
    }

    void textAtPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        // Null and empty strings compare as equal, so a separate column records which of the two
        // is expected.
        QTest::addColumn<bool>("null");
        QTest::newRow("two levels") << "VideoUrl/highUrl" << "http://h/v.mp4" << false;
        QTest::newRow("one level") << "name" << "a" << false;
        // An element without text reads as null, so a caller cannot tell it from a missing one.
        QTest::newRow("empty element") << "empty" << "" << true;
        QTest::newRow("missing leaf") << "VideoUrl/lowUrl" << "" << true;
        QTest::newRow("missing on the way") << "nothing/highUrl" << "" << true;
        // Repeated elements and attributes are no single element.
        QTest::newRow("repeated") << "entry" << "" << true;
        QTest::newRow("attribute") << "status" << "" << true;
        QTest::newRow("blank segments skipped") << "/VideoUrl//highUrl/" << "http://h/v.mp4" << false;
    }

    void textAtPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(bool, null);
        const KorvelServiceReply reply = read(R"(<r status="ok"><VideoUrl><highUrl>http://h/v.mp4</highUrl></VideoUrl>
<name>a</name><empty/><entry>1</entry><entry>2</entry></r>)");
        const QString found = KorvelReply::textAt(reply, path);
        QCOMPARE(found, text);
        QCOMPARE(found.isNull(), null);
        // A null reply gives null for each path in the table, including those that match above.
        QVERIFY(KorvelReply::textAt(KorvelServiceReply(), path).isNull());
    }

    void nodes()
    {
        const KorvelServiceReply reply = read(R"(<r status="ok" item="attr"><item><n>x</n></item><item><n>y</n></item>
<one id="7">t</one></r>)");
        const KorvelReplyNode root = KorvelReplyNode::root(reply);
        QVERIFY(!root.isNull());
        QCOMPARE(root.attribute(u"status"), QStringLiteral("ok"));
        QVERIFY(root.attribute(u"missing").isNull());
        // The attribute of the same name stands first in the list: only the elements are children.
        const QList<KorvelReplyNode> items = root.children(u"item");
        // Two elements and not three: the item attribute on the root is left out.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].textAt(u"n"), QStringLiteral("x"));
        QCOMPARE(items[1].child(u"n").text(), QStringLiteral("y"));
        // Picking the first of several would hide the others, so child gives a null node and
        // repeated elements have to be read through children.
        QVERIFY(root.child(u"item").isNull()); // repeated: no single child
        const QList<KorvelReplyNode> one = root.children(u"one");
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].attribute(u"id"), QStringLiteral("7"));
        QCOMPARE(one[0].text(), QStringLiteral("t"));
        QVERIFY(root.children(u"none").isEmpty());
        // A null node can be asked for children and gives another null node, so a chain of calls
        // needs one check at its end.
        QVERIFY(KorvelReplyNode().child(u"one").isNull());
        QVERIFY(KorvelReplyNode::root(KorvelServiceReply()).isNull());

        // A node holds its element: it outlives the reply it came from.
        KorvelReplyNode kept;
        {
            // The reply is destroyed at the closing brace, before the node is read below.
            const KorvelServiceReply temporary = read("<r><a><b>kept</b></a></r>");
            kept = KorvelReplyNode::root(temporary).child(u"a");
        }
        QCOMPARE(kept.textAt(u"b"), QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(TestReplyOutcome)
#include "tst_replyoutcome.moc"
