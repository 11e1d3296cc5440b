/*
 * Checks how XML replies become a tree of nodes and how a status, code and message are then picked
 * out of that tree. The tests pass XML to jXMLToDictionaryReader and walk the result through
 * KorvelReplyNode, or hand the reply to KorvelWebServiceHelper. The reader has a fast reading and
 * a general one behind a combined entry point; two tests call them separately and compare what
 * they build or refuse. Refusal shows as a null or empty reply, so that is what the tests look
 * for. The slots share no state, and a slot ending in _data fills the table its namesake runs
 * over.
 */
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QtTest>
#include <thread>

namespace {

KorvelServiceReply read(const QByteArray &xml)
{
    return jXMLToDictionaryReader::dictionaryForXMLData(xml);
}

// Follows the sibling links instead of looking children up by name, so a repeated name appears
// once per element and document order can be checked. The walk ends at the first null node, and a
// node without children gives an empty list.
QStringList childNames(const KorvelReplyNode &node)
{
    QStringList names;
    for (KorvelReplyNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        names << child.name();
    return names;
}

} // namespace

class TestReplyReader : public QObject
{
    Q_OBJECT
private slots:
    void readsAttributesChildrenAndText()
    {
        // The declaration follows the opening parenthesis of the raw string directly, because XML
        // allows nothing, not even a line break, in front of it.
        const KorvelServiceReply reply = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<qorta_api_file_list_id status="ok" total="2">
  <entries>
    <entry><name>
        a &amp; b.txt  </name><size>12</size></entry>
    <entry><name>c.jpg</name><empty/></entry>
  </entries>
</qorta_api_file_list_id>)");
        const KorvelReplyNode root = KorvelReplyNode::root(reply);
        QCOMPARE(root.name(), QStringLiteral("qorta_api_file_list_id"));
        QCOMPARE(root.attribute(u"status"), QStringLiteral("ok"));
        QCOMPARE(root.attribute(u"total"), QStringLiteral("2"));
        QCOMPARE(root.text(), QStringLiteral("")); // indentation only
        // QCOMPARE takes a null QString and an empty one as equal, so the difference needs its own
        // check. Here whitespace was collected and trimmed away, which leaves empty text; an
        // element that collected nothing has null text.
        QVERIFY(!root.text().isNull());
        const QList<KorvelReplyNode> entries = root.child(u"entries").children(u"entry");
        QCOMPARE(entries.size(), 2); // repeated: in document order
        // The line break and the outer spaces go, the spaces inside stay, and the reference is
        // resolved to a plain ampersand.
        QCOMPARE(entries[0].textAt(u"name"), QStringLiteral("a & b.txt"));
        QCOMPARE(entries[1].textAt(u"name"), QStringLiteral("c.jpg"));
        QVERIFY(!entries[1].child(u"empty").isNull());
        QVERIFY(entries[1].child(u"empty").text().isNull()); // no content: no text
        QCOMPARE(childNames(entries[0]), (QStringList{"name", "size"}));
        QCOMPARE(childNames(root.child(u"entries")), (QStringList{"entry", "entry"}));
        QVERIFY(root.child(u"entries").child(u"entry").isNull()); // repeated: no single child
    }

    void sharedTextBuffer()
    {
        // Text before a child counts into the child; what follows the last child counts into the
        // next element to end; CDATA is not collected. Attributes and children stay apart, whatever
        // their names.
        const KorvelReplyNode root = KorvelReplyNode::root(read(
            R"(<r text="attr" item="first">lead<item>x</item><item>y</item>tail<c><![CDATA[zz]]></c></r>)"));
        // The buffer already holds "lead" when the first item opens, grows to "leadx" and is
        // emptied as that item ends, so the second one gets just "y". After that "tail" waits in
        // the buffer until c ends.
        const QList<KorvelReplyNode> items = root.children(u"item");
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].text(), QStringLiteral("leadx"));
        QCOMPARE(items[1].text(), QStringLiteral("y"));
        QCOMPARE(root.child(u"c").text(), QStringLiteral("tail"));
        QVERIFY(root.text().isNull()); // the buffer was empty when r ended
        QCOMPARE(root.attribute(u"item"), QStringLiteral("first"));
        QCOMPARE(root.attribute(u"text"), QStringLiteral("attr"));
        QCOMPARE(KorvelReplyNode::root(read("<r text=\"attr\"> content </r>")).text(),
                 QStringLiteral("content"));
    }

    void stringsAreReadAsUtf8()
    {
        const KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLString("<a>网盘</a>");
        QCOMPARE(KorvelReplyNode::root(reply).text(), QStringLiteral("网盘"));
        // No namespace processing.
        QCOMPARE(KorvelReplyNode::root(read("<x:a xmlns:x=\"urn:x\"/>")).name(), QStringLiteral("x:a"));
    }

    // Replies are values: copies share one tree, which any thread may read.
    void repliesAreSharedValues()
    {
        KorvelServiceReply copy;
        QVERIFY(copy.isNull());
        {
            // This reply is destroyed at the end of the block, so the reads further down work only
            // if the copy keeps the tree alive by itself.
            const KorvelServiceReply reply = read("<r><a>1</a><a>2</a></r>");
            copy = reply;
            // Compares the identity of the trees, not their content; sameAs is the comparison by
            // content.
            QCOMPARE(copy.tree(), reply.tree());
        }
        QString fromThread;
        // Joining in the same statement keeps the captured locals alive for the whole run of the
        // thread and makes sure fromThread is written before it is compared.
        std::thread([&] { fromThread = KorvelReplyNode::root(copy).children(u"a").last().text(); }).join();
        QCOMPARE(fromThread, QStringLiteral("2"));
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
        // Declares no entity at all, so the document type declaration alone is enough for a
        // refusal.
        QTest::newRow("plain DTD") << QByteArray("<!DOCTYPE a><a/>");
        // One level more than allowed. Together with deepButAllowedNesting, which uses exactly
        // maximumDepth levels, this pins the limit from both sides.
        QTest::newRow("too deep") << QByteArray("<a>").repeated(jXMLToDictionaryReader::maximumDepth + 1) +
                                         "x" +
                                         QByteArray("</a>").repeated(jXMLToDictionaryReader::maximumDepth +
                                                                     1);
    }
    void refusedDocumentsGiveTheNullReply()
    {
        QFETCH(QByteArray, xml);
        // Starts out empty, so any text found in it afterwards was put there by the reader.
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

    // The fast reading takes the forms replies come in and builds exactly what the general reading
    // builds; anything else it declines, and the combined reader still reads it.
    void commonCaseReadingMatchesTheGeneralOne_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // True where the fast reading must build the tree itself, false where it must decline. The
        // general reading has to accept the document in either case.
        QTest::addColumn<bool>("common");
        QTest::newRow("listing") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<l status=\"ok\">\n"
                                               " <entries><entry><name>IMG_1.jpg</name><size>12</size></entry>"
                                               "<entry><name>网盘 文件</name><empty/></entry></entries>\n</l>\n")
                                 << true;
        // Hexadecimal 4E2D is decimal 20013, so the two numeric references in the attribute name
        // the same character.
        QTest::newRow("references") << QByteArray("<r a=\"&lt;&#x4E2D;&#20013;&quot;\">&amp;&apos;&gt;&#10;</r>") << true;
        // XML turns CR LF and a lone CR in text into one line feed, and line ends and tabs written
        // directly in an attribute into spaces. The fast reading has to follow both rules to match
        // the general one.
        QTest::newRow("line ends") << QByteArray("<r a=\"x\r\ny\tz\ne\">a\r\nb\rc</r>") << true;
        QTest::newRow("comments and CDATA")
            << QByteArray("<!-- c --><r>lead<!-- x --><i>1<![CDATA[q]]></i>tail</r><!-- d -->\n") << true;
        QTest::newRow("single quotes, standalone") << QByteArray("<?xml version='1.0' standalone='yes' ?><r a='1' b = \"2\"/>") << true;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF<r>x</r>") << false;
        // The lone byte E9 is a letter in ISO-8859-1 but not valid UTF-8, so this can only be read
        // by honouring the declared encoding.
        QTest::newRow("another encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>") << false;
        QTest::newRow("processing instruction") << QByteArray("<r/><?pi x?>") << false;
        QTest::newRow("prefixed name") << QByteArray("<x:a xmlns:x=\"urn:x\"/>") << false;
        QTest::newRow("non-ASCII name") << QByteArray("<名>x</名>") << false;
    }
    void commonCaseReadingMatchesTheGeneralOne()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, common);
        const KorvelServiceReply general = jXMLToDictionaryReader::readGenerally(xml);
        // A failed QVERIFY leaves the function, so the tree is not dereferenced below when there
        // is none.
        QVERIFY(!general.isNull());
        // Checked for the declined rows too, which shows that the combined reader falls back on
        // the general reading.
        QVERIFY(read(xml).tree()->sameAs(*general.tree()));
        const KorvelServiceReply fast = jXMLToDictionaryReader::readCommonCase(xml);
        QCOMPARE(!fast.isNull(), common);
        if (common)
            QVERIFY(fast.tree()->sameAs(*general.tree()));
    }

    // Faults the general reading reports are never accepted by the fast one.
    void commonCaseReadingDeclinesFaults_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("']]>' in text") << QByteArray("<r>]]></r>");
        QTest::newRow("control character") << QByteArray("<r>\x01</r>");
        // These three bytes are the UTF-8 form of U+FFFE, which XML does not allow as a character.
        QTest::newRow("noncharacter") << QByteArray("<r>\xEF\xBF\xBE</r>");
        QTest::newRow("reference to NUL") << QByteArray("<r>&#0;</r>");
        QTest::newRow("reference to a surrogate") << QByteArray("<r>&#xD800;</r>");
        // The last Unicode code point is 10FFFF, so this is the first number beyond the range.
        QTest::newRow("reference out of range") << QByteArray("<r>&#x110000;</r>");
        QTest::newRow("'--' in a comment") << QByteArray("<r><!-- a--b --></r>");
        QTest::newRow("attributes not apart") << QByteArray("<r a='1'b='2'/>");
        QTest::newRow("attribute twice") << QByteArray("<r a=\"1\" a=\"2\"/>");
        QTest::newRow("'<' in an attribute") << QByteArray("<r a='<'/>");
        QTest::newRow("version 1.1") << QByteArray("<?xml version=\"1.1\"?><r/>");
        QTest::newRow("declaration not apart") << QByteArray("<?xml version=\"1.0\"encoding=\"UTF-8\"?><r/>");
        // C3 opens a two-byte sequence, but 28 is not a continuation byte.
        QTest::newRow("invalid UTF-8") << QByteArray("<r>\xC3\x28</r>");
        QTest::newRow("text after the root") << QByteArray("<r/>x");
    }
    void commonCaseReadingDeclinesFaults()
    {
        QFETCH(QByteArray, xml);
        // A null reply from the fast reading may just mean an unusual form. The general reading
        // must refuse as well, which shows that the document itself is at fault.
        QVERIFY(jXMLToDictionaryReader::readCommonCase(xml).isNull());
        QVERIFY(jXMLToDictionaryReader::readGenerally(xml).isNull());
    }

    void statusCodeAndMessage_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The two values compare equal, so the rows keep them apart for the separate isNull checks
        // on status and code. A missing status is null, while a missing code is empty.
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
        // The spaces around the number are trimmed before it is matched, and the message sent by
        // the server, "x", is replaced by the fixed text.
        QTest::newRow("752 is always the re-login text")
            << QByteArray("<m status=\"error\"><error_info><code> 752 </code><msg>x</msg></error_info></m>")
            << "error"
            << "752"
            << "网络配置已变化，请重新登录";
        // The message comes from the error element here, and the code inside result_info is not
        // reported: the expected code is empty, not "1".
        QTest::newRow("result_info with error")
            << QByteArray(
                   "<m status=\"error\"><result_info><code>1</code><error>坏了</error></result_info></m>")
            << "error" << empty << "坏了";
        // The code element exists but has no text, so the code is null, unlike the empty code
        // given when there is no such element.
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

// Creates a main() with a QCoreApplication, so no display is needed. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class declared in a .cpp file; without it the test
// would not link.
QTEST_GUILESS_MAIN(TestReplyReader)
#include "tst_replyreader.moc"
