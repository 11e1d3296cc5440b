#pragma once
// The size texts every screen shows for a byte count.
#include <QString>

namespace KVSizeText {

// Binary units: "%d b", "%.2f Kb", "%.2f Mb", "%.2f Gb" (1 GiB and more, and negative counts).
QString bytesToString(qint64 count);

} // namespace KVSizeText
