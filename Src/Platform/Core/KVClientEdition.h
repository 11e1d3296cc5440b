#pragma once
// The edition this client was built as (the build option KV_CLIENT_EDITION): "Brenmo", "Rondell"
// or "Falvik". Everything that behaves differently by edition (screens, the account helper's
// keychain service and address keys) asks here, never the macro, so tests can switch it.
#include <QString>

QString KVClientEdition();
bool KVClientEditionIs(const QLatin1String &edition);

// Tests reach the other editions' branches without a second build; a null text restores the
// built edition.
void KVSetClientEditionForTesting(const QString &edition);
