/*
 * Keeps an ordered list of rules that make chosen requests go wrong. A text line is parsed into a
 * DevFault and appended by add; take then gives a request the first rule that fits and uses up one
 * of its times. One mutex guards the list, while parsing happens before it is locked.
 */
#include "DevFaults.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<DevFault> DevFault::parse(const QString &line, QString *error)
{
    const QStringList tokens = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (tokens.size() < 2) {
        *error = QStringLiteral("a rule is a request name and at least one action: ") + line;
        return std::nullopt;
    }
    DevFault fault;
    fault.match = tokens[0];
    fault.text = tokens.join(u' ');
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const QString key = tokens[i].section(u'=', 0, 0);
        // Everything after the first equals sign is the value, so "msg=a=b" gives "a=b".
        const QString value = tokens[i].section(u'=', 1);
        bool ok = true;
        if (key == QLatin1String("delay")) {
            fault.delayMs = value.toInt(&ok);
            ok = ok && fault.delayMs >= 0 && fault.delayMs <= 600000;
        } else if (key == QLatin1String("drop")) {
            ok = value == QLatin1String("before") || value == QLatin1String("during");
            // A wrong word also lands on During, but ok is false by then and the whole rule is
            // dropped.
            fault.drop = value == QLatin1String("before") ? Drop::Before : Drop::During;
        } else if (key == QLatin1String("status")) {
            fault.status = value.toInt(&ok);
            ok = ok && fault.status >= 100 && fault.status <= 599;
        } else if (key == QLatin1String("body")) {
            ok = value == QLatin1String("short") || value == QLatin1String("long");
            fault.body = value == QLatin1String("short") ? Body::Short : Body::Long;
        } else if (key == QLatin1String("error")) {
            fault.errorCode = value;
            ok = !value.isEmpty();
        } else if (key == QLatin1String("msg")) {
            // Spaces separate actions, so a message must encode its own: "msg=not%20now".
            fault.errorMsg = QUrl::fromPercentEncoding(value.toUtf8());
        } else if (key == QLatin1String("times")) {
            fault.times = value.toInt(&ok);
            ok = ok && fault.times > 0;
        } else {
            ok = false;
        }
        if (!ok) {
            *error = QStringLiteral("bad action \"%1\" in: %2").arg(tokens[i], line);
            return std::nullopt;
        }
    }
    return fault;
}

bool DevFaults::add(const QString &line, QString *error)
{
    const std::optional<DevFault> fault = DevFault::parse(line, error);
    if (!fault)
        return false;
    QMutexLocker locker(&m_lock);
    m_rules.append(*fault);
    return true;
}

void DevFaults::clear()
{
    QMutexLocker locker(&m_lock);
    m_rules.clear();
}

QStringList DevFaults::rules() const
{
    QMutexLocker locker(&m_lock);
    QStringList lines;
    // A count that is not positive means no limit, so nothing is shown as left.
    for (const DevFault &fault : m_rules)
        lines << (fault.times > 0 ? fault.text + QStringLiteral(" (left: %1)").arg(fault.times) : fault.text);
    return lines;
}

// Rules are tried in the order they were added, so an unlimited "*" hides those behind it.
std::optional<DevFault> DevFaults::take(const QString &requestName)
{
    QMutexLocker locker(&m_lock);
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        DevFault &fault = m_rules[i];
        if (fault.match != requestName && fault.match != QLatin1String("*"))
            continue;
        // Copied first, because removeAt invalidates the reference. With times at 1, the copy
        // still says 1 while the rule is removed.
        const DevFault used = fault;
        if (fault.times > 0 && --fault.times == 0)
            m_rules.removeAt(i);
        return used;
    }
    return std::nullopt;
}
