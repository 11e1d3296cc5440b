// The development server's fixture reader on arbitrary documents, into a fresh state folder
// each time: it seeds the store or refuses the fixture with a reason, never crashes.
#include "DevFixture.h"
#include "DevStore.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

namespace {

QString base;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The sample pictures are drawn with QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir state(base + QStringLiteral("/korvel-fuzz-fixture-XXXXXX"));
    DevStore store;
    QString error;
    if (!state.isValid() || !store.open(state.path(), &error))
        return 0;
    // Small limits keep each input quick; the reader's checks are the same at any limit.
    DevFixture::Limits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxPictureSide = 64;
    limits.maxAudioSeconds = 0.05;
    limits.maxVideoFrames = 2;
    const bool loaded = DevFixture::load(
        store, QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), &error, limits);
    if (!loaded && error.isEmpty())
        std::abort(); // a refusal always says why
    return 0;
}
