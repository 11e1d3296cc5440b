// The reply codecs against their bare references, on listing replies:
//  - a container holding a 10 MB listing against zlib's uncompress of the same payload;
//  - a 10,000-entry listing read into the reply tree and then into items against one bare
//    QXmlStreamReader pass over the same bytes.
#include "Protocol/KorvelWebServiceHelper.h"
#include "Protocol/RZGZipFile.h"
#include "Protocol/jXMLToDictionaryReader.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

// The entry depends on i alone, so the listings are the same in every run and timings stay
// comparable.
QByteArray listingEntry(int i)
{
    static const QString entry = QStringLiteral(R"(    <entry>
      <id>%1_a3f9</id>
      <name>%2</name>
      <b_directory>%3</b_directory>
      <b_image>%4</b_image>
      <size>%5</size>
      <disk_id>88213</disk_id>
      <full_path>/我的图片/2024/%2</full_path>
      <thumb_path>http://127.0.0.1:8080/thumb/%1?s=120</thumb_path>
      <md5>%6</md5>
      <rights>111111</rights>
      <create_time>2024-03-%7 %8:%9:07</create_time>
      <last_modified>2024-04-%7 %8:%9:59</last_modified>
    </entry>
)");
    // Entries 0, 10, 20 and so on are folders, the rest images.
    const bool folder = i % 10 == 0;
    // All values go in through one arg() call, so inserted text is not searched for place markers
    // again. The date parts stay valid and two digits wide: days 10 to 27, hours 10 to 23, minutes
    // 10 to 59.
    return entry
        .arg(QString::number(1'000'000 + i),
             folder ? QStringLiteral("文件夹 %1").arg(i) : QStringLiteral("IMG_%1.jpg").arg(i),
             folder ? QStringLiteral("true") : QStringLiteral("false"),
             folder ? QStringLiteral("false") : QStringLiteral("true"),
             QString::number(qint64(i) * 7919 + 2'400'000),
             QString::number(quint64(i) * 2654435761ULL, 16).rightJustified(32, u'0'),
             QString::number(10 + i % 18), QString::number(10 + i % 14), QString::number(10 + i % 50))
        .toUtf8();
}

// A listing reply of `entries` entries, or of as many as reach `minimumBytes`.
QByteArray listingReply(int entries, qsizetype minimumBytes = 0)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<qorta_api_file_list_id status=\"ok\">\n  <entries>\n";
    // Goes on while either minimum is unmet, so if both are given, both are reached. The size is
    // tested before the closing tags are added.
    for (int i = 0; i < entries || xml.size() < minimumBytes; ++i)
        xml += listingEntry(i);
    return xml + "  </entries>\n</qorta_api_file_list_id>\n";
}

// Ratios are reference over ours: 10 ms against a reference of 15 ms gives 1.5.
struct Timing
{
    double oursMs;
    double referenceMs;
    double ratio() const { return referenceMs / oursMs; } // higher is better
};

// Median wall times of `runs` calls of each side, taken in turns so that a change in the
// machine's load falls on both.
Timing compare(int runs, const std::function<void()> &ours, const std::function<void()> &reference)
{
    auto timeOf = [](const std::function<void()> &work) {
        // The steady clock does not jump when the system time is adjusted.
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> oursMs, referenceMs;
    for (int i = 0; i < runs; ++i) {
        oursMs.push_back(timeOf(ours));
        referenceMs.push_back(timeOf(reference));
    }
    auto median = [](std::vector<double> &times) {
        std::sort(times.begin(), times.end());
        // The middle element of the sorted times: index 10 of 21 runs, 7 of 15. An even count
        // would give the upper of the two middle values, and runs must be at least 1.
        return times[times.size() / 2];
    };
    return {median(oursMs), median(referenceMs)};
}

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
}

void benchContainer()
{
    const QByteArray listing = listingReply(0, 10'000'000);
    const QByteArray container = RZGZipFile::compress(listing);
    // zlib's uncompress() takes a bare zlib stream, so the reference starts after the first 28
    // bytes, while decompress() gets the whole container.
    const QByteArrayView payload(container.constData() + 28, container.size() - 28);
    qsizetype decoded = 0;

    const Timing timing = compare(
        21, [&] { decoded += RZGZipFile::decompress(container).size(); },
        [&] {
            // uncompress() reads the buffer's capacity from length and writes the decoded size
            // back, so it is set anew for each call.
            uLongf length = uLongf(listing.size());
            // Allocated inside the timed call but not zero-filled, so the reference pays for the
            // memory and not for clearing it.
            std::unique_ptr<Bytef[]> out(new Bytef[length]);
            if (uncompress(out.get(), &length, reinterpret_cast<const Bytef *>(payload.data()),
                           uLong(payload.size())) == Z_OK)
                decoded += qsizetype(length);
        });
    // 21 runs of two sides make 42 decodes. The factor must follow the run count above; lengths
    // are compared, not contents.
    if (decoded != 42 * listing.size())
        std::printf("container_decode_error: 1\n");
    print("container_listing_mb", listing.size() / 1e6);
    print("container_payload_mb", payload.size() / 1e6);
    print("container_decode_ms", timing.oursMs);
    print("zlib_uncompress_ms", timing.referenceMs);
    print("container_decode_ratio", timing.ratio());
}

void benchListing()
{
    constexpr int entries = 10'000;
    const QByteArray listing = listingReply(entries);
    qsizetype seen = 0;

    const Timing timing = compare(
        15,
        [&] {
            // Both steps are timed: building the reply tree and turning it into items.
            const KorvelServiceReply reply = jXMLToDictionaryReader::dictionaryForXMLData(listing);
            seen += KorvelWebServiceHelper::parseGetFileListResult(reply).size();
        },
        [&] {
            QXmlStreamReader reader(listing);
            // Visits each token and keeps nothing, which makes this pass the bare cost of parsing.
            while (!reader.atEnd())
                reader.readNext();
            seen += reader.hasError() ? 0 : entries;
        });
    // 15 runs of two sides. Ours adds the items it parsed; the reference adds the expected count
    // if the XML had no error.
    if (seen != 30 * entries)
        std::printf("listing_decode_error: 1\n");
    std::printf("listing_entries: %d\n", entries);
    print("listing_mb", listing.size() / 1e6);
    print("listing_decode_ms", timing.oursMs);
    print("xml_stream_pass_ms", timing.referenceMs);
    print("listing_decode_ratio", timing.ratio());
}

} // namespace

int main()
{
    benchContainer();
    benchListing();
    return 0;
}
