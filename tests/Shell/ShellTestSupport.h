#pragma once
// What the shell's screen tests share: a fresh application home with an in-memory keychain and a
// fake network, the application's screen bridge, the launched window, and the development server
// with its demo accounts. The upload queue's worker passes quickly, so the tabs come back soon
// after the network does.
#include "common/KVDevServerProcess.h"

#include "Kit/KVScreenBridge.h"
#include "Model/KVAccountInfo.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVDeviceIdiom.h"
#include "Platform/Core/KVKeychain.h"
#include "Platform/Core/KVPaths.h"
#include "Platform/Core/KVReachability.h"
#include "Platform/Core/KVUserDefaults.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Device.h"
#include "Platform/UI/KVUIScreenBridge.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/UITest.h"
#include "Platform/UI/Window.h"
#include "Protocol/KorvelWebServiceHelper.h"
#include "Shell/KVClientEdition.h"
#include "Shell/KVScreenRegistry.h"
#include "Shell/korvelAppDelegate.h"
#include "Transfer/KVUploadTasksInDBManager.h"
#include "UIFrameworks/WZ/KVLoginViewController_WZ.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class ShellTestEnvironment
{
public:
    ShellTestEnvironment()
    {
        KVScreenBridge::install(&m_screens);
        KVUIScreenBridge::setLoginScreenFactory([] { return korvelAppDelegate::makeLoginScreen(); });
        KVRegisterScreens();
        uploadQueue().setPassInterval(50);
    }

    static KVUploadTasksInDBManager &uploadQueue()
    {
        return KVUploadTasksInDBManager::sharedKVUploadTasksInDBManager();
    }

    // The demo server for the whole test executable.
    bool startServer(QString *error)
    {
        KVDevServerOptions options;
        options.demo = true;
        const bool started = server.start(options);
        *error = server.errorText();
        return started;
    }

    // A first start on a device of that idiom: a new home, nothing stored, the network up.
    void reset(Device::Idiom idiom)
    {
        home = std::make_unique<QTemporaryDir>();
        KVPaths::setHome(home->path());
        keychain = std::make_shared<KVMemoryKeychain>();
        KVKeychain::setCurrent(keychain);
        network = std::make_shared<KVFakeReachability>(KVNetworkStatus::ReachableViaWiFi);
        KVReachability::setCurrent(network);
        Device::setIdiom(idiom);
        kvSetDeviceIdiom(idiom == Device::Tablet ? KVDeviceIdiom::Tablet : KVDeviceIdiom::Phone);
        KVSetClientEditionForTesting(QString());

        KVAccountInfo &session = KVAccountInfo::sharedKVAccountInfo();
        session.setSessionID(QLatin1String(""));
        session.setAuthCode(QLatin1String(""));
        session.setKVUserInfo(std::make_shared<KVKorvelUserInfo>());
        session.setCurFileListItemDesc(nullptr);
        session.setCurUploadItemDesc(nullptr);
        KorvelWebServiceHelper::setProxyURL(QString());

        uploadQueue().setStatus(KVUploadQueueStatusStopped);
        server.control(QStringLiteral("clear"));
        m_seenRequests = server.requestLines().size();
        setServerAddress(server.hostPort());
    }

    void setServerAddress(const QString &address)
    {
        KVUserDefaults::setValue(QStringLiteral("NetworkAddress_%1").arg(KVClientEdition()), address);
    }

    void launch()
    {
        window = std::make_unique<Window>();
        korvelAppDelegate(window.get()).didFinishLaunching();
        UITest::settle();
    }

    void close()
    {
        window.reset();
        UITest::settle();
    }

    KVLoginViewController_WZ *loginScreen() const
    {
        return qobject_cast<KVLoginViewController_WZ *>(window->rootViewController());
    }

    void typeLogin(const QString &name, const QString &password)
    {
        KVLoginViewController_WZ *screen = loginScreen();
        screen->accountNameTextField()->clear();
        screen->pwdTextField()->clear();
        UITest::type(screen->accountNameTextField(), name);
        UITest::type(screen->pwdTextField(), password);
        QVERIFY(UITest::tap(QStringLiteral("登录")));
    }

    // The requests the server received since the reset.
    QStringList requestLines() const { return server.requestLines().mid(m_seenRequests); }

    // The API requests the server received since the reset, by method (login and Connect by their
    // addresses).
    QStringList requestNames() const
    {
        QStringList names;
        for (const QString &line : requestLines()) {
            if (line.contains(QLatin1String("/orxauth/rest/user/login")))
                names << QStringLiteral("login");
            else if (line.contains(QLatin1String("qorta_api_connect")))
                names << QStringLiteral("connect");
            else if (const int at = line.indexOf(QLatin1String("method=")); at >= 0)
                names << line.mid(at + 7).section(QLatin1Char('&'), 0, 0).section(QLatin1Char(' '), 0, 0);
        }
        return names;
    }

    static QString screenshotPath(const QString &name)
    {
        QDir().mkpath(QStringLiteral(KORVEL_BUILD_DIR "/screens"));
        return QStringLiteral(KORVEL_BUILD_DIR "/screens/%1.png").arg(name);
    }

    KVDevServerProcess server;
    std::unique_ptr<QTemporaryDir> home;
    std::shared_ptr<KVMemoryKeychain> keychain;
    std::shared_ptr<KVFakeReachability> network;
    std::unique_ptr<Window> window;

private:
    KVUIScreenBridge m_screens;
    qsizetype m_seenRequests = 0;
};
