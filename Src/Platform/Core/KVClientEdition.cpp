/*
 * Answers the built edition unless another has been stored; an empty text that is not null counts
 * as stored.
 */
#include "Platform/Core/KVClientEdition.h"

namespace {
QString &editionOverride()
{
    static QString edition;
    return edition;
}
} // namespace

QString KVClientEdition()
{
    const QString &chosen = editionOverride();
    return chosen.isNull() ? QStringLiteral(KV_CLIENT_EDITION) : chosen;
}

bool KVClientEditionIs(const QLatin1String &edition)
{
    return KVClientEdition() == edition;
}

void KVSetClientEditionForTesting(const QString &edition)
{
    editionOverride() = edition;
}
