#include "Kit/KVSizeText.h"

QString KVSizeText::bytesToString(qint64 count)
{
    constexpr qint64 kib = 1024, mib = kib * 1024, gib = mib * 1024;
    if (count >= 0 && count < kib)
        return QStringLiteral("%1 b").arg(count);
    if (count >= 0 && count < mib)
        return QString::asprintf("%.2f Kb", double(count) / kib);
    if (count >= 0 && count < gib)
        return QString::asprintf("%.2f Mb", double(count) / mib);
    return QString::asprintf("%.2f Gb", double(count) / gib);
}
