#pragma once
// Routes every request: the login, registration and reset addresses, the web API with its
// signature check, the transfer server, the analytics endpoint, the plain GETs and the
// control endpoint; applies the fault rules and logs one line per request.
#include "DevApi.h"
#include "DevFaults.h"
#include "DevHttp.h"
#include "DevStore.h"
#include "DevTransfer.h"

#include <QFile>
#include <QMutex>

#include <atomic>
#include <optional>

class DevQuery;

class DevService
{
public:
    DevService(DevStore &store, DevFaults &faults, const DevAddress &address);

    void setZipReplies(bool on) { m_zip = on; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool setRequestLog(const QString &path);

    DevResponse handle(const DevRequest &request, DevBodyReader &body);

private:
    enum class Route { Login, Register, Reset, Api, Transfer, Analytics, Thumb, Media, Control, Unknown };
    struct Call
    {
        Route route = Route::Unknown;
        QString name; // what fault rules match
        QList<QByteArray> pathParts;
    };

    Call classify(const DevRequest &request) const;
    DevResponse serve(const Call &call, const DevRequest &request, DevBodyReader &body);
    DevResponse injected(const DevFault &fault, const Call &call, const DevRequest &request, DevBodyReader &body);
    static void distort(DevResponse &response, DevFault::Body body);

    // An XML reply; in the compressed container when zipped replies are on (the analytics
    // reply is read as plain XML, so it never is).
    DevResponse xml(const QByteArray &document, bool mayZip = true) const;
    DevResponse login(const DevQuery &query);
    DevResponse connect(const DevQuery &query);
    DevResponse account(Route route, const DevRequest &request);
    DevResponse api(const DevRequest &request);
    DevResponse endup(const DevRequest &request);
    DevResponse analytics(DevBodyReader &body);
    DevResponse control(const DevRequest &request, DevBodyReader &body);
    // The account of a signed query, or the error reply to send.
    std::optional<DevAccount> signedAccount(const QString &root, const QByteArray &rawQuery, const DevQuery &query,
                                            QByteArray *errorReply);

    void log(const Call &call, const DevRequest &request, const DevResponse &response, qint64 elapsedMs);

    DevStore &m_store;
    DevFaults &m_faults;
    const DevAddress &m_address;
    DevApi m_api;
    DevTransfer m_transfer;
    std::atomic<bool> m_zip{false};
    std::atomic<bool> m_quiet{false};
    QMutex m_logLock;
    QFile m_requestLog;
};
