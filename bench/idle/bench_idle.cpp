// The application at rest: the real shell logged in against the development server with a folder
// of 10,000 entries shown, the upload worker passing every second as it does in use and the
// kernel's reachability; then the process's own CPU time (getrusage: every thread of the
// application, the server is a process of its own) over 30 s of nothing happening.
#include "../common/BenchSupport.h"
#include "common/KVScreenTestEnvironment.h"

#include "Platform/Core/KVLinuxReachability.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kEntries = 10'000;
constexpr int kMeasureMs = 30'000;

QByteArray fixture()
{
    QByteArray items = "{\"path\": \"/文件夹\", \"dir\": true}";
    for (int i = 0; i < kEntries; ++i)
        items += QStringLiteral(
                     ",{\"path\": \"/IMG_%1.jpg\", \"size\": %2, \"modified\": \"2024-03-%3 10:%4:07\"}")
                     .arg(i, 5, 10, QLatin1Char('0'))
                     .arg(1000 + i % 997)
                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .toUtf8();
    return "{\"accounts\": [{\"name\": \"demo\", \"password\": \"demo1234\", \"items\": [" + items + "]}]}";
}

// Runs the main loop for ms, as the application does between events.
void rest(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Device::prepareDisplayScale(argc, argv);
    QApplication app(argc, argv);

    KVScreenTestEnvironment env;
    KVDevServerOptions options;
    options.fixture = fixture();
    options.startTimeoutMs = 300000;
    if (!env.server.start(options))
        return Bench::fail(env.server.errorText());
    env.reset(Device::Phone);
    env.launch();
    if (!env.loginScreen())
        return Bench::fail("no login screen");
    KVLoginViewController_WZ *login = env.loginScreen();
    UITest::type(login->accountNameTextField(), QStringLiteral("demo"));
    UITest::type(login->pwdTextField(), QStringLiteral("demo1234"));
    if (!UITest::tap(QStringLiteral("登录")))
        return Bench::fail("no login button");
    if (!QTest::qWaitFor([&] { return !env.loginScreen() && env.window->rootViewController(); }, 30000))
        return Bench::fail("the shell did not come");
    // The application's own rhythm and network state, not the tests' quick ones.
    env.uploadQueue().setPassInterval(KVUploadTasksInDBManager::defaultPassIntervalMs);
    KVReachability::setCurrent(std::make_shared<KVLinuxReachability>());
    rest(5000); // the listing shown, the thumbnails asked for, the tabs enabled
    if (env.requestsOf(QStringLiteral("qorta_api_file_list_id")) < 1)
        return Bench::fail("no listing was asked for");

    std::printf("idle_entries: %d\n", kEntries);
    std::printf("load_average_1min: %.2f\n", [] {
        double load[1] = {0};
        getloadavg(load, 1);
        return load[0];
    }());
    QElapsedTimer wall;
    wall.start();
    const double before = Bench::cpuSeconds();
    rest(kMeasureMs);
    const double cpu = Bench::cpuSeconds() - before;
    const double seconds = wall.nsecsElapsed() / 1e9;
    std::printf("idle_cpu_ms: %.1f\n", cpu * 1000);
    std::printf("idle_seconds: %.1f\n", seconds);
    std::printf("idle_cpu_percent: %.3f\n", 100 * cpu / seconds);
    env.close();
    return 0;
}
