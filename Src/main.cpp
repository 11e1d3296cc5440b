// Process entry: reads the options, settles the device and the services the screens rely on,
// then the application delegate takes over and the main run loop runs until the window closes.
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "Platform/Media/PhotoLibrary.h"
#include "Platform/UI/Device.h"
#include "Shell/KVUIScreenBridge.h"
#include "Platform/UI/Window.h"
#include "Shell/KVScreenRegistry.h"
#include "Shell/KVStoreVersionChecker.h"
#include "Shell/korvelAppDelegate.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "UIFrameworks/WZ/KVLoginViewController_WZ.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    // The phone's 320x480 points are shown enlarged; Qt's scale is fixed before the application.
    Device::prepareDisplayScale(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Korvel net-disk client"));
    parser.addHelpOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("Application home folder."),
                                        QStringLiteral("folder"));
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("Configuration file."),
                                          QStringLiteral("file"));
    const QCommandLineOption idiomOption(QStringLiteral("idiom"), QStringLiteral("phone or tablet."),
                                         QStringLiteral("idiom"));
    const QCommandLineOption albumOption(QStringLiteral("album"),
                                         QStringLiteral("Photo library folder (pictures and videos); default: the "
                                                        "desktop's Pictures and Videos folders."),
                                         QStringLiteral("folder"));
    parser.addOption(homeOption);
    parser.addOption(albumOption);
    parser.addOption(configOption);
    parser.addOption(idiomOption);
    parser.process(app);

    if (parser.isSet(homeOption))
        KVPaths::setHome(parser.value(homeOption));
    if (parser.isSet(albumOption))
        PhotoLibrary::setFolders({parser.value(albumOption), parser.value(albumOption)});
    if (parser.isSet(configOption) && !KVConfig::shared().load(parser.value(configOption))) {
        kvLog(QStringLiteral("cannot read configuration %1").arg(parser.value(configOption)));
        return 2;
    }
    if (parser.isSet(idiomOption) && Device::namedIdiom(app.arguments()) < 0) {
        kvLog(QStringLiteral("--idiom takes phone or tablet"));
        return 2;
    }
    kvLog(QStringLiteral("home: %1").arg(KVPaths::home()));

    // The idiom is settled before any widget is made; requests name it too.
    Device::setIdiom(Device::idiom());
    kvSetDeviceIdiom(Device::isTablet() ? KVDeviceIdiom::Tablet : KVDeviceIdiom::Phone);
    // The system's network monitor lives on the main thread.
    KVReachability::current();

    static KVUIScreenBridge screens;
    KVUIScreenBridge::setLoginScreenFactory([] { return korvelAppDelegate::makeLoginScreen(); });
    KVScreenBridge::install(&screens);
    // Every viewer, tab screen and detail screen plugs in through its maker.
    KVRegisterScreens();
    // The queue engine installs how the cellular confirmation sets its status when it is made.
    KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();

    KVStoreVersionChecker::sharedChecker();

    Window window;
    korvelAppDelegate delegate(&window);
    delegate.didFinishLaunching();
    KVStoreVersionChecker::sharedChecker().applicationDidFinishLaunching();
    return app.exec();
}
