#pragma once
// The layout the app runs in. The platform layer decides it at start-up (from --idiom or
// the screen) and records it here, so that non-visual code can name the device kind in
// its requests and usage records. Phone until set.
#include <QString>

enum class KVDeviceIdiom { Phone, Tablet };

KVDeviceIdiom kvDeviceIdiom();
void kvSetDeviceIdiom(KVDeviceIdiom idiom);

// The device kind that requests carry: "ipad" on a tablet, otherwise "iphone".
QString kvDeviceKind();
