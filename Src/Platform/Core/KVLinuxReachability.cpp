/*
 * Tells whether the machine is online and whether over Wi-Fi or cellular, from two sources. The
 * network monitor's signals store its answer in m_monitorStatus; while that is negative,
 * currentStatus() derives the answer from the default routes and interfaces found in /proc and
 * /sys under the root folder. A netlink socket tells when that derived answer has to be computed
 * again, and without the socket it is computed on every call. With a root folder other than "/",
 * neither monitor nor socket is used.
 */
#include "Platform/Core/KVLinuxReachability.h"

#include "Platform/Core/KVMainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkInformation>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned RouteUp = 0x0001;     // RTF_UP
constexpr unsigned RouteReject = 0x0200; // RTF_REJECT: an "unreachable" route
constexpr unsigned InterfaceUp = 0x1;    // IFF_UP
constexpr unsigned InterfaceLoopback = 0x8;
constexpr int HardwarePPP = 512;   // ARPHRD_PPP: a modem
constexpr int HardwareRawIP = 519; // ARPHRD_RAWIP: a wwan device
constexpr int HardwareLoopback = 772;

QByteArray readAll(const QString &path)
{
    // A missing file reads as empty: no routes for a route table, and no usable flags for an
    // interface that has just vanished.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The network monitor's answer, or -1 when it cannot tell and the kernel must.
int monitorStatus(QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium)
{
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    // A network that reaches only local devices counts as offline.
    if (reachability == R::Disconnected || reachability == R::Local)
        return int(KVNetworkStatus::NotReachable);
    if (reachability == R::Unknown)
        return -1;
    switch (medium) {
    case M::Cellular:
        return int(KVNetworkStatus::ReachableViaWWAN);
    // Wired links are reported as Wi-Fi, as interfaceKind() does too.
    case M::WiFi:
    case M::Ethernet:
        return int(KVNetworkStatus::ReachableViaWiFi);
    default:
        return -1;
    }
}

} // namespace

KVLinuxReachability::KVLinuxReachability(const QString &rootFolder)
    : m_root(QDir(rootFolder).absolutePath())
{
    // Kernel notifications describe the running system, so they say nothing about files under
    // another root.
    if (m_root == QLatin1String("/")) {
        m_netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        // Link, address and route changes of both IP versions. Without these groups no
        // notification would arrive and the cached status would never be renewed.
        address.nl_groups =
            RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (m_netlink >= 0 &&
            ::bind(m_netlink, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_netlink);
            // Makes currentStatus() read the files each time instead of keeping a cache that
            // nothing would renew.
            m_netlink = -1;
        }
    }
    // The monitor is a main-thread object that learns changes through its signals; it is
    // used only with the NetworkManager backend (the others report a stale snapshot).
    if (m_root != QLatin1String("/") || !isMainThread() ||
        !QNetworkInformation::loadBackendByName(u"networkmanager"))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || info->backendName().compare(QLatin1String("networkmanager"), Qt::CaseInsensitive) != 0)
        return;
    m_monitorContext = std::make_unique<QObject>();
    // Captures the status pointer and not this, because the context can outlive the object when
    // the destructor leaves it to deleteLater().
    auto update = [status = m_monitorStatus, info] {
        status->store(monitorStatus(info->reachability(), info->transportMedium()));
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, m_monitorContext.get(), update);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, m_monitorContext.get(), update);
    // The signals report only changes, so the present state is read once here.
    update();
}

KVLinuxReachability::~KVLinuxReachability()
{
    if (m_netlink >= 0)
        ::close(m_netlink);
    // The context lives on the main thread, where the monitor's signals arrive.
    if (m_monitorContext && !isMainThread())
        m_monitorContext.release()->deleteLater();
}

KVNetworkStatus KVLinuxReachability::currentStatus() const
{
    const int fromMonitor = m_monitorStatus->load();
    if (fromMonitor >= 0)
        return KVNetworkStatus(fromMonitor);
    if (m_netlink < 0)
        return kernelStatus();
    std::lock_guard guard(m_cacheLock);
    // kernelChanged() comes first so that the socket is drained before the files are read. A
    // change that arrives during the reading stays queued and causes a new reading at the next
    // call.
    if (kernelChanged() || m_cachedKernelStatus < 0)
        m_cachedKernelStatus = int(kernelStatus());
    return KVNetworkStatus(m_cachedKernelStatus);
}

bool KVLinuxReachability::kernelChanged() const
{
    // Only whether something came matters: the messages are drained unread.
    bool changed = false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(m_netlink, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // ENOBUFS: notifications were lost, so something changed.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            changed = true;
        return changed;
    }
}

KVNetworkStatus KVLinuxReachability::kernelStatus() const
{
    // Wi-Fi wins whatever the order of the routes: with wwan0 listed before wlan0, the first only
    // sets this flag and the second returns Wi-Fi.
    bool cellular = false;
    for (const QString &name : defaultRouteInterfaces()) {
        switch (interfaceKind(name)) {
        case LinkKind::WiFi:
            return KVNetworkStatus::ReachableViaWiFi;
        case LinkKind::Cellular:
            cellular = true;
            break;
        case LinkKind::None:
            break;
        }
    }
    return cellular ? KVNetworkStatus::ReachableViaWWAN : KVNetworkStatus::NotReachable;
}

QStringList KVLinuxReachability::defaultRouteInterfaces() const
{
    QStringList names;
    auto add = [&names](const QString &name, unsigned flags) {
        // Flags 0003 contain the up bit and pass; 0201 contain the reject bit as well and are left
        // out. An interface with several default routes is listed once.
        if ((flags & RouteUp) && !(flags & RouteReject) && !names.contains(name))
            names.append(name);
    };
    // IPv4: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    const QList<QByteArray> v4 = readAll(m_root + QStringLiteral("/proc/net/route")).split('\n');
    // Row 0 holds the column titles.
    for (qsizetype i = 1; i < v4.size(); ++i) {
        const QList<QByteArray> f = v4[i].simplified().split(' ');
        if (f.size() >= 8 && f[1].toUInt(nullptr, 16) == 0 && f[7].toUInt(nullptr, 16) == 0)
            add(QString::fromLatin1(f[0]), f[3].toUInt(nullptr, 16));
    }
    // IPv6: destination, prefix length, source, source prefix, next hop, metric, refs, use, flags, iface
    const QList<QByteArray> v6 = readAll(m_root + QStringLiteral("/proc/net/ipv6_route")).split('\n');
    for (const QByteArray &line : v6) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // The address has 32 hex digits, too many for toUInt(), which returns 0 on overflow and
        // would make long addresses look like zero. Its zeros are counted instead.
        if (f.size() >= 10 && f[1].toUInt(nullptr, 16) == 0 && f[0].count('0') == f[0].size())
            add(QString::fromLatin1(f[9]), f[8].toUInt(nullptr, 16));
    }
    return names;
}

KVLinuxReachability::LinkKind KVLinuxReachability::interfaceKind(const QString &name) const
{
    // The name becomes part of a path, so it must not lead outside the interface's own folder.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return LinkKind::None;
    const QString dir = m_root + QStringLiteral("/sys/class/net/") + name;
    bool ok = false;
    // The file holds hex such as 0x1003, which has the up bit 0x1 but not the loopback bit 0x8;
    // 0x9 has both and is rejected below. An empty file leaves ok false.
    const unsigned flags = readAll(dir + QStringLiteral("/flags")).trimmed().toUInt(&ok, 16);
    const QByteArray operstate = readAll(dir + QStringLiteral("/operstate")).trimmed();
    const int type = readAll(dir + QStringLiteral("/type")).trimmed().toInt();
    if (!ok || !(flags & InterfaceUp) || (flags & InterfaceLoopback) || type == HardwareLoopback)
        return LinkKind::None;
    // Links without carrier detection (modems, tunnels) report "unknown".
    if (operstate != "up" && operstate != "unknown")
        return LinkKind::None;
    const QByteArray uevent = readAll(dir + QStringLiteral("/uevent"));
    if (QDir(dir + QStringLiteral("/wireless")).exists() ||
        QDir(dir + QStringLiteral("/phy80211")).exists() || uevent.contains("DEVTYPE=wlan"))
        return LinkKind::WiFi;
    if (uevent.contains("DEVTYPE=wwan") || type == HardwarePPP || type == HardwareRawIP)
        return LinkKind::Cellular;
    // Whatever else is up, such as Ethernet or a tunnel, counts as Wi-Fi.
    return LinkKind::WiFi;
}
