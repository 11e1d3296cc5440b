/*
 * Creates the session on first use, with empty strings and a fresh, non-null user info object.
 */
#include "Model/KVAccountInfo.h"

KVAccountInfo &KVAccountInfo::sharedKVAccountInfo()
{
    static KVAccountInfo *session = new KVAccountInfo; // never freed
    return *session;
}

KVAccountInfo::KVAccountInfo()
    : m_sessionID(QLatin1String(""))
    , m_authCode(QLatin1String(""))
    , m_KVUserInfo(std::make_shared<KVKorvelUserInfo>())
{
}
