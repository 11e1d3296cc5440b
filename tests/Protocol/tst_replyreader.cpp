#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QtTest>

namespace {

KorvelServiceReply read(const QByteArray &xml)
{
    return jXMLToDictionaryReader::dictionaryForXMLData(xml);
}

QVariantMap map(const QVariant &value)
{
    return value.toMap();
}

} // namespace

class TestReplyReader : public QObject
{
    Q_OBJECT
private slots:
    void readsAttributesChildrenAndText()
    {
        const KorvelServiceReply reply = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<qorta_api_file_list_id status="ok" total="2">
  <entries>
    <entry><name>
        a &amp; b.txt  </name><size>12</size></entry>
    <entry><name>c.jpg</name><empty/></entry>
  </entries>
</qorta_api_file_list_id>)");
        QCOMPARE(reply.keys(), QStringList{"qorta_api_file_list_id"});
        const QVariantMap root = map(reply.first());
        QCOMPARE(root.value("status"), QVariant("ok"));
        QCOMPARE(root.value("total"), QVariant("2"));
        QCOMPARE(root.value("text"), QVariant("")); // indentation only
        const QVariantList entries = map(root.value("entries")).value("entry").toList();
        QCOMPARE(entries.size(), 2); // repeated: a list in order
        QCOMPARE(map(map(entries[0]).value("name")).value("text"), QVariant("a & b.txt"));
        QCOMPARE(map(map(entries[1]).value("name")).value("text"), QVariant("c.jpg"));
        QVERIFY(map(map(entries[1]).value("empty")).isEmpty()); // no content: no "text"
        QCOMPARE(map(entries[0]).value("size").metaType().id(), QMetaType::QVariantMap); // once: the element
    }

    void sharedBufferAndNameClashes()
    {
        // Text before a child counts into the child; an attribute named like a child becomes the
        // list's first item; content replaces an attribute called "text"; CDATA is not collected.
        const QVariantMap root = map(
            read(
                R"(<r text="attr" item="first">lead<item>x</item><item>y</item>tail<c><![CDATA[zz]]></c></r>)")
                .value("r"));
        const QVariantList items = root.value("item").toList();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0], QVariant("first"));
        QCOMPARE(map(items[1]).value("text"), QVariant("leadx"));
        QCOMPARE(map(items[2]).value("text"), QVariant("y"));
        QCOMPARE(map(root.value("c")).value("text"), QVariant("tail"));
        QCOMPARE(root.value("text"), QVariant("attr")); // the buffer was empty when r ended
        QCOMPARE(map(read("<r text=\"attr\"> content </r>").value("r")).value("text"), QVariant("content"));
    }

    void stringsAreReadAsUtf8()
    {
        const KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLString("<a>网盘</a>");
        QCOMPARE(map(reply.value("a")).value("text"), QVariant("网盘"));
        QCOMPARE(read("<x:a xmlns:x=\"urn:x\"/>").keys(), QStringList{"x:a"}); // no namespace processing
    }

    void refusedDocumentsGiveTheNullReply_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not XML") << QByteArray("ok");
        QTest::newRow("unclosed") << QByteArray("<a><b></b>");
        QTest::newRow("mismatched") << QByteArray("<a></b>");
        QTest::newRow("two roots") << QByteArray("<a/><b/>");
        QTest::newRow("undeclared entity") << QByteArray("<a>&nbsp;</a>");
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>");
        QTest::newRow("internal entity")
            << QByteArray("<!DOCTYPE a [<!ENTITY x \"xx\"><!ENTITY y \"&x;&x;&x;\">]><a>&y;</a>");
        QTest::newRow("plain DTD") << QByteArray("<!DOCTYPE a><a/>");
        QTest::newRow("too deep") << QByteArray("<a>").repeated(jXMLToDictionaryReader::maximumDepth + 1) +
                                         "x" +
                                         QByteArray("</a>").repeated(jXMLToDictionaryReader::maximumDepth +
                                                                     1);
    }
    void refusedDocumentsGiveTheNullReply()
    {
        QFETCH(QByteArray, xml);
        QString error;
        QVERIFY(read(xml).isEmpty());
        QVERIFY(jXMLToDictionaryReader::dictionaryForXMLData(xml, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void deepButAllowedNesting()
    {
        const int depth = jXMLToDictionaryReader::maximumDepth;
        QVERIFY(!read(QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth)).isEmpty());
    }

    void statusCodeAndMessage_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QString none; // null
        const QString empty = QLatin1String("");
        QTest::newRow("null reply") << QByteArray("<broken") << none << empty << empty;
        QTest::newRow("ok, no error block") << QByteArray("<m status=\"ok\"/>") << "ok" << empty << empty;
        QTest::newRow("no status") << QByteArray("<m/>") << none << empty << empty;
        QTest::newRow("error_info")
            << QByteArray(
                   "<m status=\"error\"><error_info><code>751</code><msg>没有权限</msg></error_info></m>")
            << "error"
            << "751"
            << "没有权限";
        QTest::newRow("752 is always the re-login text")
            << QByteArray("<m status=\"error\"><error_info><code> 752 </code><msg>x</msg></error_info></m>")
            << "error"
            << "752"
            << "网络配置已变化，请重新登录";
        QTest::newRow("result_info with error")
            << QByteArray(
                   "<m status=\"error\"><result_info><code>1</code><error>坏了</error></result_info></m>")
            << "error" << empty << "坏了";
        QTest::newRow("code without text")
            << QByteArray("<m status=\"error\"><error_info><code/></error_info></m>") << "error" << none
            << empty;
        QTest::newRow("error_info without code or message")
            << QByteArray("<m status=\"error\"><error_info/></m>") << "error" << empty << empty;
    }
    void statusCodeAndMessage()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const KorvelServiceReply reply = read(xml);
        QCOMPARE(KorvelWebServiceHelper::getErrorStatus(reply), status);
        QCOMPARE(KorvelWebServiceHelper::getErrorStatus(reply).isNull(), status.isNull());
        QCOMPARE(KorvelWebServiceHelper::getErrorCode(reply), code);
        QCOMPARE(KorvelWebServiceHelper::getErrorCode(reply).isNull(), code.isNull());
        QCOMPARE(KorvelWebServiceHelper::getErrorMsg(reply), message);
    }
};

QTEST_GUILESS_MAIN(TestReplyReader)
#include "tst_replyreader.moc"
