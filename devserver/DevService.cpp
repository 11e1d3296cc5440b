#include "DevService.h"

#include "DevQuery.h"
#include "DevXml.h"

#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"
#include "Protocol/DesEncode.h"
#include "Protocol/RZGZipFile.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using Q = QLatin1String;

// The byte count has to be a multiple of 4, because the buffer starts uninitialized and is filled
// in whole 32-bit words. randomHex(16) fills four words and returns 32 hex digits.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// Root element of login replies. It differs from the route's fault name, "login", which is why
// injected() has to swap it in.
const QString kLoginRoot = QStringLiteral("qorta_login");
const QString kConnect = QStringLiteral("qorta_api_connect");

// The root of a signed request's replies: its method's, also when a parameter is missing.
QString rootOf(const DevQuery &query)
{
    const QString method = query.namedMethod();
    return method.isEmpty() ? QStringLiteral("error") : method;
}

// Passwords and verification codes never reach the request log.
const QStringList kSecretKeys{QStringLiteral("pwd"),    QStringLiteral("password"), QStringLiteral("cloudpwd"),
                              QStringLiteral("oldpwd"), QStringLiteral("newpwd"),   QStringLiteral("securityCode")};

} // namespace

// The store, the faults and the address are held by reference and must outlive the service. The
// API and transfer parts are built on the same store, so a change made through one is visible to
// the other.
DevService::DevService(DevStore &store, DevFaults &faults, const DevAddress &address)
    : m_store(store)
    , m_faults(faults)
    , m_address(address)
    , m_api(store, address)
    , m_transfer(store)
{}

// Append mode keeps the lines of earlier runs, and unbuffered writes reach the file as each
// request ends. If opening fails the file stays closed and log() skips it.
bool DevService::setRequestLog(const QString &path)
{
    m_requestLog.setFileName(path);
    return m_requestLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

// Works from the path, the query and one header, before any signature is checked, so a fault rule
// can hit a request that would later be refused. A path that fits no branch keeps Route::Unknown
// and ends as a 404 in serve().
DevService::Call DevService::classify(const DevRequest &request) const
{
    Call call;
    const QByteArray &path = request.path;
    if (path == "/orxauth/rest/user/login") {
        call.route = Route::Login;
        call.name = QStringLiteral("login");
    } else if (path == "/orxauth/rest/user/register" || path == "/orxauth/rest/user/resetpwd") {
        call.route = path.endsWith("register") ? Route::Register : Route::Reset;
        // The name is the method parameter, so code requests and main requests on the same path
        // can be given different faults.
        call.name = DevQuery::parseSigned(request.query, DevSignedFamily::Account).value(QStringLiteral("method"));
    } else if (path == "/orxproxy/rest/api") {
        call.route = Route::Api;
        const DevQuery plain = DevQuery::parse(request.query);
        // The connect call is not a signed query, so it is looked for with the plain parser first.
        // Any other method name is read with the signed-query parser, the same way api() reads it
        // later.
        call.name = plain.value(QStringLiteral("method")) == kConnect
                        ? kConnect
                        : DevQuery::parseSigned(request.query, DevSignedFamily::Api).value(QStringLiteral("method"));
    } else if (path == "/fs") {
        call.route = Route::Transfer;
        // On this path the "method" header marks a block transfer; a request without it is the
        // closing endup call. serve() repeats the same test, so the two must stay in step.
        call.name = request.hasHeader("method") ? QString::fromLatin1(request.header("method"))
                                                : QStringLiteral("endup");
    } else if (path == "/bc") {
        call.route = Route::Analytics;
        call.name = QStringLiteral("bc");
    } else if (path == "/_control") {
        // Left without a name, since handle() asks for no fault on this route.
        call.route = Route::Control;
    } else if (path.startsWith("/thumb/") || path.startsWith("/media/")) {
        // Dropping the leading slash first makes "/thumb/a/b" split into thumb, a, b and
        // "/media/a" into media, a. A path with too few or too many parts stays Unknown, so
        // serve() can index the parts without checking the size again.
        call.pathParts = path.mid(1).split('/');
        const bool thumb = call.pathParts[0] == "thumb";
        if (call.pathParts.size() == (thumb ? 3 : 2)) {
            call.route = thumb ? Route::Thumb : Route::Media;
            call.name = QString::fromLatin1(call.pathParts[0]);
        }
    }
    return call;
}

DevResponse DevService::handle(const DevRequest &request, DevBodyReader &body)
{
    QElapsedTimer timer;
    timer.start();
    const Call call = classify(request);
    std::optional<DevFault> fault;
    if (call.route != Route::Control && call.route != Route::Unknown)
        fault = m_faults.take(call.name);
    DevResponse response = fault ? injected(*fault, call, request, body) : serve(call, request, body);
    log(call, request, response, timer.elapsed());
    return response;
}

// Applies the parts of a fault in a fixed order: delay, drop before the reply, drop during the
// upload, replacement status, replacement error code, and last the real call. The first one that
// settles the reply wins, so a rule with both a status and an error code sends the status.
DevResponse DevService::injected(const DevFault &fault, const Call &call, const DevRequest &request,
                                 DevBodyReader &body)
{
    if (fault.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    DevResponse response;
    // Returns before serve(), so the store is unchanged and a retry by the client meets the same
    // state.
    if (fault.drop == DevFault::Drop::Before) {
        response.drop = DevDrop::BeforeReply;
        return response;
    }
    // With a request body waiting, a drop "during" cuts the upload. Without one there is nothing
    // to cut here, so the code goes on to build a reply and marks that to be cut instead.
    if (fault.drop == DevFault::Drop::During && body.remaining() > 0) {
        char scratch[64 * 1024];
        // Reads half of the body and stops. With 200 KiB remaining, half is 100 KiB, read as at
        // most 64 KiB and then the rest. A read that returns nothing ends the loop, so a client
        // that stops sending early can't keep it spinning.
        for (qint64 half = body.remaining() / 2; half > 0;) {
            const qint64 got = body.read(scratch, qMin<qint64>(half, sizeof scratch));
            if (got <= 0)
                break;
            half -= got;
        }
        response.drop = DevDrop::BeforeReply;
        return response;
    }
    // Either replacement stands in for the whole call: serve() is not run and nothing is stored.
    if (fault.status != 0) {
        response = DevResponse::text(fault.status, "injected status\n");
    } else if (!fault.errorCode.isEmpty()) {
        const QString root = call.route == Route::Login ? kLoginRoot : call.name;
        // In the form of the endpoint's own replies: the analytics reply is never zipped.
        response = xml(DevApi::codeError(root, fault.errorCode, fault.errorMsg), call.route != Route::Analytics);
    } else {
        // The real call runs here with its normal effects, so a distorted or cut reply can follow
        // a change that was already saved.
        response = serve(call, request, body);
    }
    distort(response, fault.body);
    // Set after the reply is complete, because serve() returns a fresh response that would
    // overwrite an earlier mark.
    if (fault.drop == DevFault::Drop::During)
        response.drop = DevDrop::DuringBody;
    return response;
}

// Damages the body and leaves status and headers as they are. Since it edits the in-memory body, a
// reply that points to a file region has to be loaded first.
void DevService::distort(DevResponse &response, DevFault::Body body)
{
    if (body == DevFault::Body::Normal)
        return;
    if (response.fileFd >= 0) { // a fault path only: the region comes into memory
        QByteArray bytes(response.fileLength, Qt::Uninitialized);
        const ssize_t got = ::pread(response.fileFd, bytes.data(), size_t(bytes.size()), off_t(response.fileOffset));
        // pread can return fewer bytes than asked, or -1; the lower bound of 0 turns a failed read
        // into an empty body. The descriptor is then closed and replaced by -1, so the response no
        // longer refers to it.
        bytes.resize(qMax<ssize_t>(got, 0));
        ::close(std::exchange(response.fileFd, -1));
        response.body = bytes;
    }
    // Short keeps the first half, so 101 bytes become 50; the remaining kind makes the body one
    // byte too long.
    if (body == DevFault::Body::Short)
        response.body.truncate(response.body.size() / 2);
    else
        response.body.append('x');
}

// The route decides how the query is parsed: login and connect get the plain form, while the
// account, API and endup handlers parse and verify the signed form themselves from the raw
// request.
DevResponse DevService::serve(const Call &call, const DevRequest &request, DevBodyReader &body)
{
    switch (call.route) {
    case Route::Login:
        return login(DevQuery::parse(request.query));
    case Route::Register:
    case Route::Reset:
        return account(call.route, request);
    case Route::Api:
        return call.name == kConnect ? connect(DevQuery::parse(request.query)) : api(request);
    case Route::Transfer:
        return request.hasHeader("method") ? m_transfer.block(request, body) : endup(request);
    case Route::Analytics:
        return analytics(body);
    case Route::Thumb:
        // The second path part goes in last and the third first, the reverse of their order in the
        // address.
        return m_transfer.thumbnail(call.pathParts[2], call.pathParts[1]);
    case Route::Media:
        return m_transfer.media(call.pathParts[1], request.header("range"));
    case Route::Control:
        return control(request, body);
    case Route::Unknown:
        break;
    }
    return DevResponse::text(404, "not found\n");
}

// Error documents also go out with status 200, so a client has to read the document to learn the
// outcome. When the body is compressed, the Zip_enable header and the binary content type say so.
DevResponse DevService::xml(const QByteArray &document, bool mayZip) const
{
    if (!m_zip || !mayZip)
        return DevResponse::text(200, document, "text/xml; charset=utf-8");
    DevResponse response = DevResponse::text(200, RZGZipFile::compress(document), "application/octet-stream");
    response.setHeader("Zip_enable", "true");
    return response;
}

// Checks the encrypted password and starts a new session. A new login overwrites the stored
// session id, so the previous one no longer works in connect(), while an auth code already issued
// is written back unchanged.
DevResponse DevService::login(const DevQuery &query)
{
    DevAccount account;
    const QString name = query.value(QStringLiteral("loginName"));
    const QString encoded = query.value(QStringLiteral("pwd"));
    if (!query.isValid() || name.isEmpty() || encoded.isEmpty())
        return xml(DevXml::error(kLoginRoot, DevError::BadParameter, QStringLiteral("参数错误")));
    const KVConfig &config = KVConfig::shared();
    const QString password = DesEncode(config.desExpansionVariant()).decryptUseDES(encoded, config.passwordKey());
    // The null test has to come before the comparison: an account without a password reads back as
    // a null string, and Qt treats two null strings as equal. An unknown name and a wrong password
    // get the same reply.
    if (!m_store.account(QStringLiteral("name"), name, &account) || password.isNull() ||
        password != account.password)
        return xml(DevXml::error(kLoginRoot, DevError::WrongAccount, QStringLiteral("帐号或密码错误")));
    account.sessionID = randomHex(16);
    m_store.updateAccount(account);
    // The session id travels as "code" and comes back to connect() as "sid". Both server entries
    // carry the same host and port, because this one service answers the proxy and the transfer
    // paths.
    return xml(DevXml(kLoginRoot, QStringLiteral("ok"))
                   .begin(QStringLiteral("result_info"))
                   .text(QStringLiteral("success"), QStringLiteral("true"))
                   .text(QStringLiteral("code"), account.sessionID)
                   .begin(QStringLiteral("servers"))
                   .begin(QStringLiteral("server"))
                   .text(QStringLiteral("type"), QStringLiteral("proxy"))
                   .text(QStringLiteral("url"), m_address.hostPort)
                   .end()
                   .begin(QStringLiteral("server"))
                   .text(QStringLiteral("type"), QStringLiteral("transfer"))
                   .text(QStringLiteral("url"), m_address.hostPort)
                   .end()
                   .end()
                   .end()
                   .finish());
}

// Trades a session id for a fresh auth code, which replaces the earlier one. The store refuses an
// empty value, so a request without a sid can't match an account that has never logged in.
DevResponse DevService::connect(const DevQuery &query)
{
    DevAccount account;
    if (!m_store.account(QStringLiteral("session_id"), query.value(QStringLiteral("sid")), &account))
        return xml(DevXml::error(kConnect, DevError::NotLoggedIn, QStringLiteral("会话无效，请重新登录")));
    account.authCode = randomHex(16);
    m_store.updateAccount(account);
    return xml(DevXml(kConnect, QStringLiteral("ok"))
                   .begin(QStringLiteral("user_info"))
                   .text(QStringLiteral("connect_code"), account.authCode)
                   .text(QStringLiteral("user_id"), account.userID)
                   .text(QStringLiteral("user_name"), account.userName)
                   .end()
                   .finish());
}

DevResponse DevService::account(Route route, const DevRequest &request)
{
    const DevQuery query = DevQuery::parseSigned(request.query, DevSignedFamily::Account);
    const QString method = query.value(QStringLiteral("method"));
    const QString root = rootOf(query);
    // These forms are signed without a key.
    if (!DevQuery::signatureMatches(request.query, QString()))
        return xml(DevXml::error(root, DevError::Signature, QStringLiteral("签名错误")));
    if (!query.isValid())
        return xml(DevXml::error(root, DevError::BadParameter, QStringLiteral("参数错误")));
    const QString mobile = query.value(QStringLiteral("mobileNo")).trimmed();
    const QString code = query.value(QStringLiteral("securityCode"));
    const QString password = query.value(QStringLiteral("password"));
    const QString codeKey = (route == Route::Register ? QStringLiteral("reg:") : QStringLiteral("reset:")) + mobile;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{5,20}$"));
    if (!digits.match(mobile).hasMatch())
        return xml(DevXml::error(root, DevError::BadParameter, QStringLiteral("手机号不正确")));
    DevAccount existing;
    const bool known = m_store.account(QStringLiteral("name"), mobile, &existing);
    if (method == Q("qorta_register_code") || method == Q("qorta_resetpwd_code")) {
        if ((route == Route::Register) == known)
            return xml(DevXml::error(root, known ? DevError::NameTaken : DevError::NotFound,
                                     known ? QStringLiteral("该手机号已注册") : QStringLiteral("该手机号未注册")));
        m_store.setCode(codeKey, m_store.code(QStringLiteral("sms")));
        return xml(DevXml::ok(root));
    }
    const bool mainRequest = method == Q(route == Route::Register ? "qorta_register_mobile" : "qorta_resetpwd_mobile");
    if (!mainRequest)
        return xml(DevXml::error(root, DevError::UnknownMethod, QStringLiteral("未知的方法")));
    if (code.isEmpty() || m_store.code(codeKey) != code)
        return xml(DevXml::error(root, DevError::WrongCode, QStringLiteral("验证码错误")));
    if (password.isEmpty())
        return xml(DevXml::error(root, DevError::BadParameter, QStringLiteral("密码不能为空")));
    m_store.setCode(codeKey, QString()); // a code serves once
    if (route == Route::Reset) {
        if (!known)
            return xml(DevXml::error(root, DevError::NotFound, QStringLiteral("该手机号未注册")));
        existing.password = password;
        m_store.updateAccount(existing);
        return xml(DevXml::ok(root));
    }
    if (known)
        return xml(DevXml::error(root, DevError::NameTaken, QStringLiteral("该手机号已注册")));
    DevAccount created;
    created.name = created.mobile = created.userName = mobile;
    created.password = password;
    created.userID = QString::number(QRandomGenerator::system()->bounded(100000, 999999));
    created.diskID = QStringLiteral("disk-") + created.userID;
    created.capacity = qint64(10) << 30;
    m_store.addAccount(created);
    return xml(DevXml::ok(root));
}

// Common gate for api() and endup(). Without an account, errorReply holds the document to send;
// with one, it is left untouched. The signature is computed over the raw query, so that text is
// passed along with the parsed form.
std::optional<DevAccount> DevService::signedAccount(const QString &root, const QByteArray &rawQuery,
                                                    const DevQuery &query, QByteArray *errorReply)
{
    const KVConfig &config = KVConfig::shared();
    if (!DevQuery::signatureMatches(rawQuery, config.signingKey())) {
        *errorReply = DevXml::error(root, DevError::Signature, QStringLiteral("签名错误"));
        return std::nullopt;
    }
    // Signed, but not readable as one set of the method's parameters.
    if (!query.isValid()) {
        *errorReply = DevXml::error(root, DevError::BadParameter, QStringLiteral("参数错误"));
        return std::nullopt;
    }
    DevAccount account;
    // The auth code must be the one most recently stored by connect(). A foreign app id gets the
    // same "log in again" reply as an unknown code.
    if (query.value(QStringLiteral("appid")) != config.appID() ||
        !m_store.account(QStringLiteral("auth_code"), query.value(QStringLiteral("authcode")), &account)) {
        *errorReply = DevXml::error(root, DevError::NotLoggedIn, QStringLiteral("请重新登录"));
        return std::nullopt;
    }
    // An account can carry an error of its own, which then answers its API and endup calls. Login
    // and connect don't look at it, so such an account can still get this far.
    if (!account.errorCode.isEmpty()) {
        *errorReply = DevApi::codeError(root, account.errorCode, account.errorMsg);
        return std::nullopt;
    }
    return account;
}

DevResponse DevService::api(const DevRequest &request)
{
    const DevQuery query = DevQuery::parseSigned(request.query, DevSignedFamily::Api);
    const QString method = query.value(QStringLiteral("method"));
    const QString root = rootOf(query);
    QByteArray error;
    std::optional<DevAccount> account = signedAccount(root, request.query, query, &error);
    if (!account)
        return xml(error);
    return xml(m_api.call(method, query, *account));
}

// The method is compared after the signature check, so an unsigned request gets the signature
// error whatever method it names.
DevResponse DevService::endup(const DevRequest &request)
{
    const DevQuery query = DevQuery::parseSigned(request.query, DevSignedFamily::Endup);
    const QString root = QStringLiteral("endup");
    QByteArray error;
    std::optional<DevAccount> account = signedAccount(root, request.query, query, &error);
    if (!account)
        return xml(error);
    if (query.value(QStringLiteral("method")) != root)
        return xml(DevXml::error(root, DevError::UnknownMethod, QStringLiteral("未知的方法")));
    return xml(m_transfer.endup(query, *account));
}

// Accepts up to 16 MiB of packed rows. Data that can't be unpacked and data that unpacks to
// nothing get the same error.
DevResponse DevService::analytics(DevBodyReader &body)
{
    const QString root = QStringLiteral("bc");
    const QByteArray packed = body.readAll(16 * 1024 * 1024);
    QByteArray text;
    try {
        text = RZGZipFile::decompress(packed);
    } catch (const std::invalid_argument &) {
        text.clear();
    }
    if (text.isEmpty())
        return xml(DevXml::error(root, DevError::BadParameter, QStringLiteral("数据无法解开")), false);
    // Rows joined by "<@*@>", the five fields of a row by "<!*!>".
    const QStringList rows = QString::fromUtf8(text).split(QStringLiteral("<@*@>"));
    // Checks the whole batch before storing any of it, so one malformed row means no row is kept
    // and a resend creates no duplicates. A row such as "a<!*!>b<!*!>c<!*!>d<!*!>e" passes with
    // its five fields.
    for (const QString &row : rows) {
        if (row.split(QStringLiteral("<!*!>")).size() != 5)
            return xml(DevXml::error(root, DevError::BadParameter, QStringLiteral("记录格式错误")), false);
    }
    for (const QString &row : rows)
        m_store.addAnalytics(row.split(QStringLiteral("<!*!>")));
    return xml(DevXml::ok(root), false);
}

// A POST applies its lines from top to bottom; other methods just report the state. The first line
// that is refused ends the request with 400, and the lines before it stay in effect. Blank lines
// and lines starting with "#" are skipped.
DevResponse DevService::control(const DevRequest &request, DevBodyReader &body)
{
    if (request.method == "POST") {
        const QByteArray text = body.readAll(1024 * 1024);
        for (const QString &rawLine : QString::fromUtf8(text).split(u'\n')) {
            const QString line = rawLine.trimmed();
            QString error;
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // Clearing removes the fault rules but leaves the zip switch as it is.
            if (line == Q("clear"))
                m_faults.clear();
            else if (line == Q("zip on") || line == Q("zip off"))
                m_zip = line == Q("zip on");
            else if (!m_faults.add(line, &error))
                return DevResponse::text(400, error.toUtf8() + '\n');
        }
    }
    QString state = QStringLiteral("zip %1\n").arg(m_zip ? Q("on") : Q("off"));
    for (const QString &rule : m_faults.rules())
        state += rule + u'\n';
    return DevResponse::text(200, state.toUtf8());
}

void DevService::log(const Call &call, const DevRequest &request, const DevResponse &response, qint64 elapsedMs)
{
    if (m_requestLog.isOpen()) {
        // The target as sent but for the secrets; the auth code, sid and signature stay, tests read them.
        std::optional<DevSignedFamily> family;
        if (call.route == Route::Register || call.route == Route::Reset)
            family = DevSignedFamily::Account;
        else if (call.route == Route::Api && call.name != kConnect)
            family = DevSignedFamily::Api;
        else if (call.route == Route::Transfer && !request.hasHeader("method"))
            family = DevSignedFamily::Endup;
        QByteArray target = request.target;
        if (const qsizetype question = target.indexOf('?'); question >= 0)
            target = target.left(question + 1) + DevQuery::masked(request.query, family, kSecretKeys);
        QByteArray line = request.requestLine;
        line.replace(request.method.size() + 1, request.target.size(), target);
        for (const QByteArray name : {"method", "taskNo", "filerange", "stid"}) {
            if (request.hasHeader(name.toLower()))
                line += '\t' + name + ": " + request.header(name.toLower());
        }
        QMutexLocker locker(&m_logLock);
        m_requestLog.write(line + '\n');
    }
    if (m_quiet)
        return;
    // The binding form's "cloudpwd" is a password too.
    static const QRegularExpression cloudPassword(QStringLiteral("([?&]cloudpwd=)[^&#\\s]*"));
    QString target = kvMaskSecrets(QString::fromUtf8(request.target));
    target.replace(cloudPassword, QStringLiteral("\\1***"));
    const char *dropped = response.drop == DevDrop::None ? "" : " (dropped)";
    // Joined, not substituted: the target may hold "%3" and the like.
    kvLog(QString::fromLatin1(request.method) + u' ' + target + QStringLiteral(" -> ") +
          QString::number(response.status) + QLatin1String(dropped) + u' ' + QString::number(elapsedMs) +
          QStringLiteral(" ms"));
}
