// The property-list reader of the network cache's settings file ("info.conf") on arbitrary
// bytes: it answers a dictionary or nothing, and what it answers writes and reads back to the
// same dictionary, whose second writing is the same text as the first.
#include "Storage/KVPropertyList.h"

#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Equal values of equal types; a NaN equals a NaN, since both are written "nan".
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (i.key() != j.key() || !sameValue(i.value(), j.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i]))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

[[noreturn]] void fail(const char *what, const QByteArray &written)
{
    std::fprintf(stderr, "plist round trip: %s\n--- written:\n%s\n", what, written.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> dictionary = KVPropertyList::parseDictionary(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!dictionary)
        return 0;
    const QByteArray written = KVPropertyList::serializeDictionary(*dictionary);
    const std::optional<QVariantMap> again = KVPropertyList::parseDictionary(written);
    if (!again)
        fail("the written form does not read", written);
    if (!sameValue(QVariant(*dictionary), QVariant(*again)))
        fail("the written form reads as another dictionary", written);
    if (KVPropertyList::serializeDictionary(*again) != written)
        fail("the second writing differs from the first", written);
    return 0;
}
