/*
 * Pins the container format from both ends: fixed byte vectors fix the layout, while round trips,
 * damaged input and false size fields exercise the reader. decompress answers in one of three
 * ways: the payload, an RZInvalidArgument when the layout is wrong, or a null array when the
 * layout fits but the stream cannot be inflated. Slots ending in _data fill a table, and Qt Test
 * runs the slot of the matching name once per row. The memory test works in a forked child, so its
 * limit does not touch the test process.
 */
#include "Protocol/RZGZipFile.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A container whose extra records `recordedSize` for the given payload.
QByteArray withRecordedSize(const QByteArray &data, quint32 recordedSize)
{
    QByteArray container = RZGZipFile::createDataWithHeader(data, true);
    // The extra starts right after the 23-byte header with the original size in four little-endian
    // bytes. The compression flag at 27 and the payload from 28 stay as written, so the size is
    // the one false value.
    qToLittleEndian(recordedSize, container.data() + 23);
    return container;
}

// Runs `work` in a child process that may map at most `headroom` bytes beyond what it has
// now: a larger allocation fails there and the child dies. True when the child succeeded.
bool succeedsWithin(qint64 headroom, const std::function<bool()> &work)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("VmSize:") + 7;
    // VmSize is given in kB: 20000 kB becomes 20,480,000 bytes. It is read before the fork because
    // the child starts with the same mappings.
    const qint64 mappedNow =
        text.mid(at, text.indexOf('\n', at) - at).trimmed().split(' ').value(0).toLongLong() * 1024;
    const pid_t child = fork();
    if (child == 0) {
        // The limit covers the whole address space, so it must include what is already mapped; the
        // headroom alone could lie below that and make even small mappings fail.
        const rlimit limit{rlim_t(mappedNow + headroom), rlim_t(mappedNow + headroom)};
        setrlimit(RLIMIT_AS, &limit);
        bool succeeded = false;
        try {
            succeeded = work();
        } catch (...) {
        }
        // _exit skips the exit handlers and the stdio buffers copied from the parent, so pending
        // test output is not printed twice. An exception such as std::bad_alloc arrives here as a
        // failure.
        _exit(succeeded ? 0 : 1);
    }
    int result = 0;
    waitpid(child, &result, 0);
    return WIFEXITED(result) && WEXITSTATUS(result) == 0;
}

} // namespace

class TestContainer : public QObject
{
    Q_OBJECT
private slots:
    void knownVectors()
    {
        // After the three magic bytes come five little-endian 32-bit fields: header size 23, extra
        // offset 23, extra size 5, payload offset 28 (23 + 5) and payload size 3. The extra holds
        // the original size 3 and the flag 00 for stored data.
        const QByteArray stored = hex("52 5a 5a 17 00 00 00 17 00 00 00 05 00 00 00 1c 00 00 00 03 00 00 00"
                                      " 03 00 00 00 00 61 62 63");
        QCOMPARE(RZGZipFile::createDataWithHeader("abc", false), stored);
        QCOMPARE(RZGZipFile::decompress(stored), QByteArray("abc"));

        // Flag 01 and payload size 0b: 11 bytes for a text of 3, so the writer compresses even
        // when that makes the data larger. The last four bytes are the Adler-32 of "abc",
        // 024d0127.
        const QByteArray compressed =
            hex("52 5a 5a 17 00 00 00 17 00 00 00 05 00 00 00 1c 00 00 00 0b 00 00 00"
                " 03 00 00 00 01 78 9c 4b 4c 4a 06 00 02 4d 01 27");
        QCOMPARE(RZGZipFile::compress("abc"), compressed);
        QCOMPARE(RZGZipFile::createDataWithHeader("abc", true), compressed);
        QCOMPARE(RZGZipFile::decompress(compressed), QByteArray("abc"));
    }

    void roundTrips_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("compress");
        QByteArray noise(65536, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        const QByteArray text = QByteArray("<entry><name>photo.jpg</name></entry>\n").repeated(3000);
        QTest::newRow("stored text") << text << false;
        QTest::newRow("compressed text, far below half") << text << true;
        QTest::newRow("compressed noise, above its size") << noise << true;
        QTest::newRow("stored empty: 28 bytes") << QByteArray("") << false;
        QTest::newRow("compressed empty") << QByteArray("") << true;
    }
    void roundTrips()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, compress);
        const QByteArray container = RZGZipFile::createDataWithHeader(data, compress);
        // Empty data leaves just header and extra, 23 + 5 bytes, even with compression asked for:
        // no empty zlib stream is written.
        if (data.isEmpty())
            QCOMPARE(container.size(), 28);
        const QByteArray back = RZGZipFile::decompress(container);
        // QCOMPARE takes null and empty arrays as equal, so the null that signals failure has to
        // be ruled out separately for the empty rows.
        QVERIFY(!back.isNull());
        QCOMPARE(back, data);
    }

    void refusesMalformedContainers_data()
    {
        QTest::addColumn<QByteArray>("container");
        QTest::addColumn<QString>("message");
        const QByteArray good = RZGZipFile::compress("abcabcabc");
        const QString invalidHeader =
            QStringLiteral("compressDataWithHeader has an invalid header for VRZ file");
        // Alters one byte in a copy of the good container. The fields are little-endian, so
        // patched(3, 24) turns the header size 23 into 24.
        auto patched = [&](int at, char byte) {
            QByteArray bad = good;
            bad[at] = byte;
            return bad;
        };
        QTest::newRow("null") << QByteArray() << QStringLiteral("compressDataWithHeader is a NullPointer");
        QTest::newRow("27 bytes") << good.left(27)
                                  << QStringLiteral(
                                         "compressDataWithHeader is not a valid compressData for VRZ file");
        QTest::newRow("first magic byte") << patched(0, 'V') << invalidHeader;
        QTest::newRow("header size") << patched(3, 24) << invalidHeader;
        QTest::newRow("extra offset") << patched(7, 22) << invalidHeader;
        QTest::newRow("extra size") << patched(11, 6) << invalidHeader;
        QTest::newRow("payload offset") << patched(15, 29) << invalidHeader;
        QTest::newRow("one byte short") << good.chopped(1) << invalidHeader;
        QTest::newRow("one byte over") << good + 'x' << invalidHeader;
        // The layout is consistent here, 28 bytes with payload size 0, so the header check passes
        // and a later step refuses the data with its own message.
        QTest::newRow("empty payload claiming a size")
            << hex("52 5a 5a 17 00 00 00 17 00 00 00 05 00 00 00 1c 00 00 00 00 00 00 00 03 00 00 00 01")
            << QStringLiteral("pCompressedData is empty");
    }
    void refusesMalformedContainers()
    {
        QFETCH(QByteArray, container);
        QFETCH(QString, message);
        try {
            RZGZipFile::decompress(container);
            QFAIL("no exception");
        } catch (const RZInvalidArgument &error) {
            QCOMPARE(QString::fromLatin1(error.what()), message);
        }
    }

    void damagedPayloadIsUnreadable()
    {
        QByteArray container = RZGZipFile::compress(QByteArray("abc").repeated(100));
        container[container.size() - 3] ^= 0x55; // the stream's checksum
        QVERIFY(RZGZipFile::decompress(container).isNull());
        // Replacing the last four bytes keeps the length right, so the header is accepted and the
        // zeroed checksum is what fails.
        QVERIFY(RZGZipFile::decompress(RZGZipFile::compress("abc").chopped(4) + QByteArray(4, 0)).isNull());
    }

    void writerRefusesNullData()
    {
        QVERIFY_THROWS_EXCEPTION(RZInvalidArgument, RZGZipFile::compress(QByteArray()));
        QVERIFY_THROWS_EXCEPTION(RZInvalidArgument, RZGZipFile::createDataWithHeader(QByteArray(), false));
        QVERIFY_THROWS_EXCEPTION(RZInvalidArgument, RZGZipUtil::decompress(QByteArrayView()));
        QVERIFY(RZGZipUtil::compress(QByteArray("")).isNull());
    }

    // The size the peer records is only where the buffer starts: wrong sizes still decode.
    void recordedSizeIsAHint_data()
    {
        QTest::addColumn<quint32>("recorded");
        QTest::newRow("unknown (0)") << 0u;
        QTest::newRow("too small") << 1u;
        // The data is 1000 times 3 bytes, so this buffer runs out one byte before the end.
        QTest::newRow("a little small") << 2999u;
        QTest::newRow("exact") << 3000u;
        QTest::newRow("far too large") << 0xffffffffu;
    }
    void recordedSizeIsAHint()
    {
        QFETCH(quint32, recorded);
        const QByteArray data = QByteArray("abc").repeated(1000);
        QCOMPARE(RZGZipFile::decompress(withRecordedSize(data, recorded)), data);
    }

    void hugeRecordedSizeAllocatesLittle()
    {
        const QByteArray tiny = withRecordedSize("abc", 0xffffffffu);
        // 64 MiB is far below the 4 GiB the record claims, so reserving the claimed size up front
        // would fail in the child.
        QVERIFY(succeedsWithin(qint64(64) << 20, [&] { return RZGZipFile::decompress(tiny) == "abc"; }));
        // The probe itself catches a large allocation.
        QVERIFY(
            !succeedsWithin(qint64(64) << 20, [] { return !QByteArray(qint64(1) << 30, 'x').isEmpty(); }));
    }

    // 40 MB of zeros compress close to zlib's 1032:1 bound and must decode even with no size.
    void largeExpansionDecodes()
    {
        const QByteArray zeros(40'000'000, '\0');
        // 40,000,000 / 1032 is about 38,760: the stream may be a thousandth of the output, and
        // with 0 recorded only decoding reveals the real size.
        for (quint32 recorded : {quint32(zeros.size()), 0u}) {
            const QByteArray back = RZGZipFile::decompress(withRecordedSize(zeros, recorded));
            QCOMPARE(back.size(), zeros.size());
            QVERIFY(back == zeros);
        }
    }
};

QTEST_GUILESS_MAIN(TestContainer)
#include "tst_container.moc"
