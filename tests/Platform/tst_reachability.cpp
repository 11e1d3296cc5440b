/*
 * Checks how routing tables and interface files become a network status. For each table row,
 * kernelStatus writes a small imitation of /proc and /sys into a temporary directory, gives that
 * root to KVLinuxReachability and compares the answer. Routes and interfaces are joined by name
 * alone, so a row has to use the same name in both. The last slot uses the real system instead and
 * compares two ways of asking the same object.
 */
#include "Platform/Core/KVLinuxReachability.h"

#include <QNetworkInformation>
#include <QTemporaryDir>
#include <QtTest>

// Lets the status travel through a QTest column, which stores its values by meta-type.
Q_DECLARE_METATYPE(KVNetworkStatus)

namespace {

// One interface under <root>/sys/class/net, as the kernel shows it.
struct Interface
{
    Interface() = default;
    // The defaults describe a working Ethernet card, so a row names only what makes its interface
    // different.
    explicit Interface(const QString &name, int type = 1, const QString &flags = QStringLiteral("0x1003"),
                       const QString &operstate = QStringLiteral("up"))
        : name(name)
        , type(type)
        , flags(flags)
        , operstate(operstate)
    {}
    QString name;
    int type = 1; // ARPHRD_ETHER
    QString flags;
    QString operstate;
    QString devtype; // DEVTYPE of its uevent
    bool wireless = false;
};

// Parent directories are made on the way. A failed QVERIFY here marks the test as failed but
// returns only from this helper, so the caller carries on. Content must fit Latin-1.
void write(const QString &path, const QString &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content.toLatin1());
}

// kernelStatus puts this heading before the IPv4 routes only, since the IPv6 table has none.
const QString routeHeader =
    QStringLiteral("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");

// Destination and mask are both zero, which makes this a default route. The lowest bit of the
// flags means up: 0003 has it, 0002 does not.
QString defaultRoute(const QString &iface, const QString &flags = QStringLiteral("0003"))
{
    return QStringLiteral("%1\t00000000\t010200C0\t%2\t0\t0\t0\t00000000\t0\t0\t0\n").arg(iface, flags);
}

} // namespace

class TestReachability : public QObject
{
    Q_OBJECT
private slots:
    // A null string leaves that routing table out of the fake root altogether. Interfaces are
    // files of their own, so a route can name one that is down or has no carrier.
    void kernelStatus_data()
    {
        QTest::addColumn<QString>("routes");
        QTest::addColumn<QString>("ipv6Routes");
        QTest::addColumn<QList<Interface>>("interfaces");
        QTest::addColumn<KVNetworkStatus>("status");

        const Interface eth{QStringLiteral("eth0")};
        Interface wlan{QStringLiteral("wlan0")};
        wlan.wireless = true;
        // The operstate stays "unknown" on this link and on ppp0, yet both must count as
        // reachable, so only a plain "down" may rule an interface out.
        Interface wwan{QStringLiteral("wwan0"), 519, QStringLiteral("0x1091"), QStringLiteral("unknown")};
        // By type, flags and operstate this is an Ethernet card; the DEVTYPE line in its uevent is
        // all that marks it as cellular.
        Interface qmi{QStringLiteral("usb0")};
        qmi.devtype = QStringLiteral("wwan");
        const Interface ppp{QStringLiteral("ppp0"), 512, QStringLiteral("0x1091"), QStringLiteral("unknown")};
        Interface down = eth;
        down.operstate = QStringLiteral("down");
        Interface adminDown = eth;
        // This is the default 0x1003 without its lowest bit, the up flag, while operstate still
        // says "up".
        adminDown.flags = QStringLiteral("0x1002");
        // The flags have the up bit and the state is "unknown", as on the reachable wwan0, so it
        // must be refused for being loopback.
        const Interface lo{QStringLiteral("lo"), 772, QStringLiteral("0x9"), QStringLiteral("unknown")};

        // Neither table nor interface directory exists here, and missing files must read as no
        // network, not as an error.
        QTest::newRow("nothing readable")
            << QString() << QString() << QList<Interface>{} << KVNetworkStatus::NotReachable;
        QTest::newRow("ethernet counts as wifi") << defaultRoute("eth0") << QString() << QList<Interface>{eth}
                                                 << KVNetworkStatus::ReachableViaWiFi;
        QTest::newRow("wireless") << defaultRoute("wlan0") << QString() << QList<Interface>{wlan}
                                  << KVNetworkStatus::ReachableViaWiFi;
        QTest::newRow("raw-ip wwan") << defaultRoute("wwan0") << QString() << QList<Interface>{wwan}
                                     << KVNetworkStatus::ReachableViaWWAN;
        QTest::newRow("ethernet-framed wwan") << defaultRoute("usb0") << QString() << QList<Interface>{qmi}
                                              << KVNetworkStatus::ReachableViaWWAN;
        QTest::newRow("modem") << defaultRoute("ppp0") << QString() << QList<Interface>{ppp}
                               << KVNetworkStatus::ReachableViaWWAN;
        // The cellular route comes first and both metrics are 0, so an answer taken from the first
        // route found would be wrong.
        QTest::newRow("wifi wins over cellular")
            << defaultRoute("wwan0") + defaultRoute("wlan0") << QString() << QList<Interface>{wwan, wlan}
            << KVNetworkStatus::ReachableViaWiFi;
        QTest::newRow("no carrier") << defaultRoute("eth0") << QString() << QList<Interface>{down}
                                    << KVNetworkStatus::NotReachable;
        QTest::newRow("interface down") << defaultRoute("eth0") << QString() << QList<Interface>{adminDown}
                                        << KVNetworkStatus::NotReachable;
        QTest::newRow("route not up") << defaultRoute("eth0", "0002") << QString() << QList<Interface>{eth}
                                      << KVNetworkStatus::NotReachable;
        // The interface is up, but the destination and mask are not zero: the route reaches one
        // subnet and leads nowhere beyond it.
        QTest::newRow("only a local route")
            << QStringLiteral("eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n") << QString()
            << QList<Interface>{eth} << KVNetworkStatus::NotReachable;
        QTest::newRow("loopback never counts")
            << defaultRoute("lo") << QString() << QList<Interface>{lo} << KVNetworkStatus::NotReachable;
        QTest::newRow("ipv6 default")
            << QString()
            << QStringLiteral(
                   "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                   "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n")
            << QList<Interface>{eth} << KVNetworkStatus::ReachableViaWiFi;
        // The zero destination and prefix look like a default route, but the row sits on lo and
        // must not count.
        QTest::newRow("ipv6 unreachable route on lo")
            << QString()
            << QStringLiteral(
                   "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                   "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n")
            << QList<Interface>{lo} << KVNetworkStatus::NotReachable;
    }
    void kernelStatus()
    {
        QFETCH(QString, routes);
        QFETCH(QString, ipv6Routes);
        QFETCH(QList<Interface>, interfaces);
        QFETCH(KVNetworkStatus, status);
        QTemporaryDir root;
        // isNull, not isEmpty: a null string means no file.
        if (!routes.isNull())
            write(root.filePath(QStringLiteral("proc/net/route")), routeHeader + routes);
        if (!ipv6Routes.isNull())
            write(root.filePath(QStringLiteral("proc/net/ipv6_route")), ipv6Routes);
        for (const Interface &i : interfaces) {
            const QString dir = root.filePath(QStringLiteral("sys/class/net/") + i.name);
            write(dir + QStringLiteral("/type"), QString::number(i.type) + u'\n');
            write(dir + QStringLiteral("/flags"), i.flags + u'\n');
            write(dir + QStringLiteral("/operstate"), i.operstate + u'\n');
            write(dir + QStringLiteral("/uevent"),
                  QStringLiteral("INTERFACE=%1\n").arg(i.name) +
                      (i.devtype.isEmpty() ? QString() : QStringLiteral("DEVTYPE=%1\n").arg(i.devtype)));
            // The directory stays empty, because its presence alone marks the interface as
            // wireless.
            if (i.wireless)
                QDir().mkpath(dir + QStringLiteral("/wireless"));
        }
        const KVLinuxReachability reachability(root.path());
        QCOMPARE(reachability.currentStatus(), status);
    }

    // On the machine itself: without NetworkManager the kernel answers (and loading the
    // system's monitor neither hangs nor crashes).
    void readsThisMachine()
    {
        const KVLinuxReachability reachability;
        // Asked after the reachability object is built, since instance() is null until some
        // backend has been loaded.
        const QNetworkInformation *monitor = QNetworkInformation::instance();
        if (monitor &&
            monitor->backendName().compare(QLatin1String("networkmanager"), Qt::CaseInsensitive) == 0)
            QSKIP("NetworkManager answers here");
        // No fixed status is expected, because the machine may be offline; both calls just have to
        // agree.
        QCOMPARE(reachability.currentStatus(), reachability.kernelStatus());
    }
};

QTEST_GUILESS_MAIN(TestReachability)
#include "tst_reachability.moc"
