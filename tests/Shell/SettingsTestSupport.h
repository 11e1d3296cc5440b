/*
 * Drives the application from a fresh start to its settings screen and reads table rows the way a
 * user sees them. A test class derives from the helper and hands it an environment; openSettings
 * resets and launches that environment, logs in, waits for the tabs and returns the settings
 * screen, which the row readers then take. Failures on the way come back as null, so callers check
 * the result before using it.
 */
#pragma once
// What the settings screens' tests share: logging in and opening the settings tab, reading its rows.
#include "common/KVScreenTestEnvironment.h"

#include "Kit/KVCachedFileBuilder.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TableView.h"
#include "Shell/KVMainTabs.h"
#include "Shell/KVMainViewSplitViewController.h"
#include "Shell/KVSetupViewController.h"
#include "Shell/MainTabViewController.h"

class SettingsTestSupport
{
public:
    // Only the reference is stored, so the environment may be a member of the derived class that
    // is not yet constructed.
    explicit SettingsTestSupport(KVScreenTestEnvironment &environment)
        : env(environment)
    {}

    // Logs in and brings the settings tab into view; its screen.
    KVSetupViewController *openSettings(Device::Idiom idiom, const QString &name, const QString &password)
    {
        env.reset(idiom);
        env.launch();
        env.typeLogin(name, password);
        TabBarController *tabs = nullptr;
        // The tabs appear only after the login has been answered, hence the wait of up to five
        // seconds.
        if (!QTest::qWaitFor([&] { return (tabs = shellTabs()) != nullptr; }, 5000))
            return nullptr;
        UITest::settle(50);
        tabs->setSelectedIndex(KVMainTabPosition(KVMainTab::Settings));
        UITest::settle();
        auto *navigation = qobject_cast<NavigationController *>(tabs->selectedViewController());
        return navigation ? qobject_cast<KVSetupViewController *>(navigation->viewControllers().value(0)) : nullptr;
    }

    // Null as long as another screen, such as the login, is the window's root; tests also use this
    // to tell whether a login went through.
    TabBarController *shellTabs() const
    {
        ViewController *root = env.window->rootViewController();
        if (auto *tabs = qobject_cast<MainTabViewController *>(root))
            return tabs;
        if (auto *split = qobject_cast<KVMainViewSplitViewController *>(root))
            return qobject_cast<TabBarController *>(split->masterViewCtrl());
        return nullptr;
    }

    static QString detail(KVSetupViewController *screen, int section, int row)
    {
        // Only the rows on screen have cells.
        screen->tableView()->scrollToRowAtIndexPath({section, row}, TableView::ScrollMiddle, false);
        TableViewCell *cell = screen->tableView()->cellForRowAtIndexPath({section, row});
        // The marker keeps a missing cell apart from a cell whose detail is empty.
        return cell ? cell->detailTextLabel()->text() : QStringLiteral("<no cell>");
    }

    static ViewController *top(ViewController *screen)
    {
        return screen->navigationController()->topViewController();
    }

    static QStringList rowTexts(TableView *table, int section)
    {
        QStringList texts;
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            table->scrollToRowAtIndexPath({section, row}, TableView::ScrollMiddle, false);
            TableViewCell *cell = table->cellForRowAtIndexPath({section, row});
            // A missing cell still adds an empty entry, so an index in the list equals the row
            // number.
            texts << (cell ? cell->textLabel()->text() : QString());
        }
        return texts;
    }


    KVScreenTestEnvironment &env;
};
