#include "DevQuery.h"

#include "Protocol/KVWebServiceSignHelper.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// parse() and parseSigned() cut the raw text first and decode afterwards, so an escaped %26
// becomes "&" inside a value without splitting it. A "+" stays a plus, since only percent escapes
// are resolved.
QString decode(const QByteArray &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// The parameters every web-API query carries besides the method's own.
const char *const kApiCommon[] = {"usercode", "authcode", "appid",  "v",         "format", "zipenable",
                                  "busiClientType", "busiClientVersion", "method", "timestamp"};

// The names may stand in any order, as makeForm() sorts them, but the set must be exact. A name
// too many makes the method's queries unreadable, because each key has to occur. A name left out
// can go unnoticed: without "dname", the text "dirid=5&dname=a" gives dirid the value "5&dname=a".
struct MethodForm
{
    const char *method;
    std::initializer_list<const char *> own;
};

// Each method and the parameters the client sends with it.
const MethodForm kAccountForms[] = {
    {"qorta_register_code", {"mobileNo"}},
    {"qorta_register_mobile",
     {"mobileNo", "password", "securityCode", "systemInfo", "resolution", "clientType", "hardwareInfo", "browser"}},
    {"qorta_resetpwd_code", {"mobileNo"}},
    {"qorta_resetpwd_mobile", {"mobileNo", "password", "securityCode"}},
};
// These rows hold only what a method adds; keysOf() joins the names of kApiCommon to them.
const MethodForm kApiForms[] = {
    {"qorta_api_dir_add_id", {"dirid", "dname"}},
    {"qorta_api_file_list_id", {"thumbtype", "dirid"}},
    {"qorta_api_kvfile_get_id", {"isdir", "fileid"}},
    {"qorta_api_thumb_get_id", {"diskid", "fileid", "thumbtype"}},
    {"qorta_api_kvfile_del_id", {"fileid", "isdir"}},
    {"qorta_api_kvfile_rename_id", {"fileid", "newname", "isdir"}},
    {"qorta_api_search", {"thumbtype", "dirid", "words"}},
    {"qorta_api_file_download_task_id", {"fileid", "busiParam"}},
    {"qorta_api_file_upload_task_id", {"dirid", "fname", "md5", "fsize", "lastmodified", "busiParam"}},
    {"qorta_api_disk_info", {}},
    {"qorta_api_manage_vexa_user_info", {}},
    {"qorta_api_manage_vexa_get_tv_file_by_page", {"page", "perpage"}},
    {"qorta_api_manage_vexa_query_tasks", {}},
    {"qorta_api_manage_vexa_upload_file_to_tv", {"fileid", "isdir"}},
    {"qorta_api_manage_vexa_send_mobile_code", {"mobile"}},
    {"qorta_api_manage_vexa_bind_mobile", {"mobile", "securityCode"}},
    {"qorta_api_manage_vexa_bind_email", {"email"}},
    {"qorta_api_manage_vexa_bind_cloud", {"cloudno", "cloudpwd"}},
    {"qorta_api_manage_vexa_bind_tv_user", {"name", "pwd"}},
    {"qorta_api_file_vexa_get_video_url", {"diskid", "clienttype"}},
};
const MethodForm kEndupForms[] = {{"endup", {"taskNo", "stid"}}};

// The values that are never free text, and the form they take once decoded. None holds "&".
bool wellFormed(const QString &key, const QString &value)
{
    // Built on the first call and kept. The patterns are anchored to the whole value: unanchored,
    // "[0-9]+" would also accept "5&dname=a", and the check could no longer tell a right reading
    // from a wrong one.
    static const QHash<QString, QRegularExpression> forms = [] {
        const QList<QPair<const char *, const char *>> patterns{
            {"appid", "[A-Za-z0-9_.-]+"},
            {"authcode", "[A-Za-z0-9]*"},
            {"v", "[0-9.]+"},
            {"busiClientVersion", "[0-9.]+"},
            {"busiClientType", "[a-z]+"},
            {"format", "[a-z]+"},
            {"zipenable", "true|false"},
            {"timestamp", "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"},
            {"dirid", "[0-9]+"},
            {"fileid", "[0-9]+"},
            {"fsize", "[0-9]+"},
            {"page", "[0-9]+"},
            {"perpage", "[0-9]+"},
            {"thumbtype", "[0-9]+"},
            {"isdir", "true|false"},
            {"diskid", "[A-Za-z0-9_-]+"},
            {"md5", "[0-9A-Fa-f]{32}"},
            {"taskNo", "[A-Za-z0-9_-]+"},
            {"stid", "[A-Za-z0-9_-]+"},
            {"clienttype", "[a-z]+"},
            {"mobileNo", "[0-9]+"},
            {"securityCode", "[A-Za-z0-9]+"},
        };
        QHash<QString, QRegularExpression> built;
        for (const auto &p : patterns)
            built.insert(QLatin1String(p.first),
                         QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(p.second))));
        return built;
    }();
    // A key without a pattern is free text and passes. The lookup is case-sensitive, so
    // "clienttype" is checked while "clientType" is not.
    const auto it = forms.constFind(key);
    return it == forms.cend() || it->match(value).hasMatch();
}

struct Form
{
    // A key's position in this list is its number in Reader, where a parameter may be followed
    // only by the one numbered one higher.
    QStringList keys; // in the order the signer sorts them (by code unit)
    std::function<bool(const QString &)> methodFits;
};

Form makeForm(const QStringList &keys, std::function<bool(const QString &)> methodFits)
{
    Form form{keys, std::move(methodFits)};
    std::sort(form.keys.begin(), form.keys.end());
    // Sorting has to come first, because unique() drops only neighbouring repeats. A repeat left
    // in would demand the same parameter twice.
    form.keys.erase(std::unique(form.keys.begin(), form.keys.end()), form.keys.end());
    return form;
}

QStringList keysOf(const MethodForm &form, bool common)
{
    // The account forms get "method" from here. kApiCommon names it as well, and makeForm()
    // removes the second copy.
    QStringList keys{QStringLiteral("method")};
    if (common) {
        for (const char *key : kApiCommon)
            keys.append(QLatin1String(key));
    }
    for (const char *key : form.own)
        keys.append(QLatin1String(key));
    return keys;
}

// More possible parameter starts than this in one query is not something the client sends.
constexpr qsizetype kMaxStarts = 256;

// The readings of a query's pieces under one form, whose every parameter comes once, in
// order: where each value ends.
class Reader
{
public:
    // Marks the pieces whose text before "=" is a key of the form. These are only possible starts,
    // since the same text may lie inside a value; the other pieces get -1 and can only continue
    // the value before them. Both arguments are kept by reference and must outlive the reader.
    Reader(const QList<QByteArray> &pieces, const Form &form) : m_pieces(pieces), m_form(form)
    {
        m_keyIndex.resize(pieces.size());
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const qsizetype equals = pieces[i].indexOf('=');
            m_keyIndex[i] = equals > 0 ? form.keys.indexOf(QString::fromLatin1(pieces[i].left(equals))) : -1;
            if (m_keyIndex[i] >= 0)
                m_starts.append(i);
        }
    }

    bool tooManyStarts() const { return m_starts.size() > kMaxStarts; }

    // How many readings there are (0, 1, or 2 for "more than one"); with wellFormedOnly, only
    // those whose fixed-form values are well formed.
    int count(bool wellFormedOnly)
    {
        m_wellFormedOnly = wellFormedOnly;
        m_ways.assign(size_t(m_pieces.size()), 0);
        // Nothing stands before the first piece that it could continue, so it must start the
        // form's first key. A crowded query is given up here, because the loops below pair the
        // starts with one another.
        if (m_pieces.isEmpty() || m_keyIndex[0] != 0 || tooManyStarts())
            return 0;
        const qsizetype last = m_form.keys.size() - 1;
        // Goes from right to left, so the counts of all later starts are final when a start is
        // reached. Take "dname=a&format=b&format=json&method=...": dname may end before either
        // "format", which makes two readings. In well-formed mode the first "format" would hold
        // "b&format=json", which its pattern refuses, so only dname "a&format=b" with format
        // "json" is left.
        for (qsizetype s = m_starts.size() - 1; s >= 0; --s) {
            const qsizetype i = m_starts[s];
            int ways = 0;
            if (m_keyIndex[i] == last) {
                ways = fits(i, m_pieces.size()) ? 1 : 0;
            } else {
                for (qsizetype t = s + 1; t < m_starts.size() && ways < 2; ++t) {
                    const qsizetype j = m_starts[t];
                    if (m_keyIndex[j] == m_keyIndex[i] + 1 && m_ways[size_t(j)] > 0 && fits(i, j))
                        ways += m_ways[size_t(j)];
                }
            }
            // The sum can reach 3, when a start with one reading is followed by one with two. More
            // than two is of no interest, so the count stays small however many readings there
            // are.
            m_ways[size_t(i)] = std::min(ways, 2);
        }
        return m_ways[0];
    }

    // The one reading, after count() answered 1 in the same mode.
    QList<QPair<QString, QByteArray>> reading() const
    {
        QList<QPair<QString, QByteArray>> params;
        const qsizetype last = m_form.keys.size() - 1;
        // Walks forward through the table that count() left behind. With exactly one reading, the
        // first later start that fits is the right one, so no going back is needed. The table and
        // the mode are those of the latest count(), so another call in between would change the
        // result.
        qsizetype i = 0;
        while (i < m_pieces.size()) {
            qsizetype end = m_pieces.size();
            if (m_keyIndex[i] != last) {
                for (const qsizetype j : m_starts) {
                    if (j > i && m_keyIndex[j] == m_keyIndex[i] + 1 && m_ways[size_t(j)] > 0 && fits(i, j)) {
                        end = j;
                        break;
                    }
                }
            }
            params.append({m_form.keys[m_keyIndex[i]], valueText(i, end)});
            i = end;
        }
        return params;
    }

private:
    QByteArray valueText(qsizetype begin, qsizetype end) const
    {
        // Cuts at the first "=" only, so "dname=a=b" yields "a=b", and puts back each "&" that the
        // split took out.
        QByteArray text = m_pieces[begin].mid(m_pieces[begin].indexOf('=') + 1);
        for (qsizetype k = begin + 1; k < end; ++k)
            text += '&' + m_pieces[k];
        return text;
    }

    // Whether pieces [begin, end) can be the parameter that starts at begin.
    bool fits(qsizetype begin, qsizetype end) const
    {
        const QString &key = m_form.keys[m_keyIndex[begin]];
        const bool isMethod = key == QLatin1String("method");
        // In the loose mode the order of the keys and the method's name alone decide, and the
        // value need not be put together.
        if (!isMethod && !m_wellFormedOnly)
            return true;
        // The method's and every fixed-form value hold no "&": they are one piece.
        const QString value = decode(valueText(begin, end));
        if (isMethod)
            return end == begin + 1 && m_form.methodFits(value);
        return wellFormed(key, value);
    }

    const QList<QByteArray> &m_pieces;
    const Form &m_form;
    QList<qsizetype> m_keyIndex;
    QList<qsizetype> m_starts;
    std::vector<int> m_ways; // per piece: readings of the rest from a parameter that starts there
    bool m_wellFormedOnly = false;
};

// Returns the forms of one family and copies its fallback to the caller. The families are statics,
// built once even if several threads arrive together, so the returned reference stays valid while
// the program runs.
const QList<Form> &formsOf(DevSignedFamily family, Form *fallback)
{
    struct Family
    {
        QList<Form> forms;
        Form fallback;
    };
    static const auto build = [](const MethodForm *begin, const MethodForm *end, bool common) {
        Family f;
        QStringList methods;
        for (const MethodForm *form = begin; form != end; ++form) {
            const QString method = QLatin1String(form->method);
            methods.append(method);
            f.forms.append(makeForm(keysOf(*form, common), [method](const QString &v) { return v == method; }));
        }
        // A method the server does not know still reads (with the common parameters alone), to be
        // answered as unknown.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
        // The fallback refuses the names the family knows. A known method with wrong parameters
        // therefore ends as a fault and is not taken for an unknown method.
        f.fallback = makeForm(keysOf(MethodForm{"", {}}, common), [methods](const QString &v) {
            return name.match(v).hasMatch() && !methods.contains(v);
        });
        return f;
    };
    static const Family account = build(std::begin(kAccountForms), std::end(kAccountForms), false);
    static const Family api = build(std::begin(kApiForms), std::end(kApiForms), true);
    static const Family endup = build(std::begin(kEndupForms), std::end(kEndupForms), true);
    const Family &f = family == DevSignedFamily::Account ? account : family == DevSignedFamily::Api ? api : endup;
    *fallback = f.fallback;
    return f.forms;
}

} // namespace

// The fault is cleared only at the end, so an early return leaves the query invalid though it may
// already hold some pairs. Empty pieces are skipped: "a=1&&b=2" gives two parameters, while an
// empty query gives none and stays malformed.
DevQuery DevQuery::parse(const QByteArray &raw)
{
    static const QRegularExpression keyForm(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    DevQuery query;
    for (const QByteArray &piece : raw.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        const QString key = equals > 0 ? QString::fromLatin1(piece.left(equals)) : QString();
        if (equals > 0 && keyForm.match(key).hasMatch()) {
            if (query.has(key))
                return query; // a key twice is not something the client sends
            query.m_params.append({key, decode(piece.mid(equals + 1))});
        } else if (!piece.isEmpty()) {
            return query; // malformed
        }
    }
    if (!query.m_params.isEmpty())
        query.m_fault = Fault::None;
    return query;
}

DevQuery DevQuery::parseSigned(const QByteArray &raw, DevSignedFamily family)
{
    DevQuery query;
    QByteArray body = raw;
    QByteArray signature;
    const qsizetype at = raw.lastIndexOf("&sign=");
    if (at > 0) { // the signature follows the sorted parameters
        body = raw.left(at);
        signature = raw.mid(at + 6);
    }
    const QList<QByteArray> pieces = body.split('&');
    Form fallback;
    const QList<Form> &forms = formsOf(family, &fallback);

    // Every reading under every form the query may be; the fallback only when none fits.
    int readings = 0, wellFormedReadings = 0;
    QList<QPair<QString, QByteArray>> only, onlyWellFormed;
    bool crowded = false;
    const auto consider = [&](const Form &form) {
        Reader reader(pieces, form);
        crowded = crowded || reader.tooManyStarts();
        const int n = reader.count(false);
        if (n == 1)
            only = reader.reading();
        readings += n;
        if (n > 0) {
            const int w = reader.count(true);
            if (w == 1)
                onlyWellFormed = reader.reading();
            wellFormedReadings += w;
        }
    };
    // The methods the query's "method" pieces name: a known one first, else one it does not know.
    QStringList known, unknown;
    for (const QByteArray &piece : pieces) {
        if (!piece.startsWith("method="))
            continue;
        const QString method = decode(piece.mid(7));
        const bool isKnown = std::any_of(forms.cbegin(), forms.cend(),
                                         [&method](const Form &form) { return form.methodFits(method); });
        QStringList &names = isKnown ? known : unknown;
        if ((isKnown || fallback.methodFits(method)) && !names.contains(method))
            names.append(method);
    }
    if (known.size() == 1 || (known.isEmpty() && unknown.size() == 1))
        query.m_namedMethod = known.isEmpty() ? unknown.first() : known.first();
    for (const Form &form : forms) {
        // A cheap first test: the method's own piece must be there.
        if (std::any_of(known.cbegin(), known.cend(), form.methodFits))
            consider(form);
    }
    if (readings == 0)
        consider(fallback);

    QList<QPair<QString, QByteArray>> chosen;
    if (readings == 1)
        chosen = only;
    else if (readings > 1 && wellFormedReadings == 1)
        chosen = onlyWellFormed;
    else {
        query.m_fault = readings > 1 || crowded ? Fault::Ambiguous : Fault::Malformed;
        return query;
    }
    for (const auto &param : chosen)
        query.m_params.append({param.first, decode(param.second)});
    query.m_rawParams = chosen;
    if (!signature.isNull())
        query.m_params.append({QStringLiteral("sign"), decode(signature)});
    query.m_rawSignature = signature;
    query.m_signed = at > 0;
    query.m_namedMethod = query.value(QStringLiteral("method"));
    query.m_fault = Fault::None;
    return query;
}

QByteArray DevQuery::masked(const QByteArray &raw, std::optional<DevSignedFamily> family, const QStringList &keys)
{
    const auto secret = [&keys](const QByteArray &key) {
        return keys.contains(QString::fromLatin1(key), Qt::CaseInsensitive);
    };
    if (family) {
        const DevQuery query = parseSigned(raw, *family);
        if (query.isValid()) {
            QByteArray text;
            for (const auto &param : query.m_rawParams) {
                const QByteArray key = param.first.toLatin1();
                text += (text.isEmpty() ? "" : "&") + key + '=' + (secret(key) ? QByteArray("***") : param.second);
            }
            if (query.m_signed)
                text += "&sign=" + query.m_rawSignature;
            return text;
        }
    }
    // Not read: a masked value goes on up to the next piece that may start a parameter.
    QStringList names;
    if (family) {
        Form fallback;
        for (const Form &form : formsOf(*family, &fallback))
            names += form.keys;
        names += fallback.keys;
        names.append(QStringLiteral("sign"));
    }
    QByteArray text;
    bool masking = false, first = true;
    for (const QByteArray &piece : raw.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        const QByteArray key = equals > 0 ? piece.left(equals) : QByteArray();
        const bool starts = !family || (!key.isEmpty() && names.contains(QString::fromLatin1(key)));
        if (starts)
            masking = secret(key);
        if (masking && !starts)
            continue; // a later piece of a masked value goes with it
        text += (first ? "" : "&") + (masking ? key + "=***" : piece);
        first = false;
    }
    return text;
}

bool DevQuery::has(const QString &key) const
{
    for (const auto &p : m_params) {
        if (p.first == key)
            return true;
    }
    return false;
}

QString DevQuery::value(const QString &key) const
{
    for (const auto &p : m_params) {
        // A parameter that is present but empty is returned as a non-null empty string, which
        // keeps it distinct from an absent one.
        if (p.first == key)
            return p.second.isNull() ? QStringLiteral("") : p.second;
    }
    return QString();
}

bool DevQuery::signatureMatches(const QByteArray &raw, const QString &signKey)
{
    const qsizetype at = raw.lastIndexOf("&sign=");
    if (at <= 0)
        return false;
    // The query is the encoded form of the joined parameters, "&sign=" and the signature;
    // decoding the part before "&sign=" gives back the joined text that was signed.
    const QString joined = decode(raw.left(at));
    // The signature is compared exactly as sent, without percent-decoding and with case kept; an
    // empty one never matches.
    const QByteArray given = raw.mid(at + 6);
    return !given.isEmpty() && given == KVWebServiceSignHelper::signature(joined, signKey).toLatin1();
}
