#pragma once
// The one line logger of the app: lines over qInfo, and a debug level for what happens per block
// or per request, off unless QT_LOGGING_RULES turns "korvel.debug" on.
// Secrets never reach the log: use kvMaskSecrets on anything that may hold a URL.
#include <QString>

void kvLog(const QString &line);
void kvDebugLog(const QString &line);

// Replaces the values of secret query parameters (auth code, session id, signature,
// passwords) in a URL or in a text that embeds one with "***".
QString kvMaskSecrets(const QString &text);
