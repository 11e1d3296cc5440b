#pragma once
// Reachability on Linux. The system's network monitor answers when NetworkManager runs;
// otherwise the kernel does: a default route through an interface that is up, whose kind
// (under /sys/class/net) tells the link: wireless is Wi-Fi, a modem or wwan device is
// cellular, any other (Ethernet among them) counts as Wi-Fi, and loopback never counts.
// The kernel's answer is kept and read again only after the kernel announced a change of links,
// addresses or routes (a netlink socket), so asking every second costs next to nothing.
#include "Platform/Core/KVReachability.h"

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>

class KVLinuxReachability : public KVReachability
{
public:
    // rootFolder stands for "/" (the kernel's /proc and /sys are read below it).
    explicit KVLinuxReachability(const QString &rootFolder = QStringLiteral("/"));
    ~KVLinuxReachability() override;

    KVNetworkStatus currentStatus() const override;

    // What the kernel alone says, whatever monitor runs.
    KVNetworkStatus kernelStatus() const;

private:
    enum class LinkKind { None, Cellular, WiFi };
    LinkKind interfaceKind(const QString &name) const;
    QStringList defaultRouteInterfaces() const;

    // True when the kernel announced a change since the last look (or could not be asked).
    bool kernelChanged() const;

    QString m_root;
    // The kernel's change notifications (the real root only); -1 without.
    int m_netlink = -1;
    mutable std::mutex m_cacheLock;
    mutable int m_cachedKernelStatus = -1; // -1: not read yet
    // Kept current by the network monitor's signals on the main thread; -1 without one.
    // Shared with the signal handlers, which may outlive this object by a turn of the loop.
    std::shared_ptr<std::atomic<int>> m_monitorStatus = std::make_shared<std::atomic<int>>(-1);
    std::unique_ptr<QObject> m_monitorContext;
};
