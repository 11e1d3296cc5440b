#pragma once
// Tells the user when the store offers a newer version. It looks the version up only at the
// configured lookup address (version_lookup_url; none by default, so it never uses the network),
// offers the update in an alert, and its download button opens the configured store page
// (store_page_url) in the desktop's browser. It never downloads or runs anything itself.
//
// It reacts to the launch and to the application coming to the foreground. Its records (last reminder,
// ignored version) live in the user defaults under its own keys.
#include "Platform/Core/KVHttpRequest.h"

#include <QObject>
#include <QString>

class KVStoreVersionChecker : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString storeLanguage;
        QString storeCountry;
        QString applicationVersion;
        QString applicationIdentifier;
        bool onlyPromptIfMainWindowIsAvailable = true;
        bool checkAtLaunch = true;
        bool showReleaseNotesOnFirstLaunch = false;
        bool groupNotesByVersion = false;
        double checkPeriodDays = 0;
        double remindPeriodDays = 1.0;
    };
    struct Texts
    {
        QString releaseNotesTitle;
        QString updateAlertTitle;
        QString versionLabelFormat;
        QString okButton;
        QString ignoreButton;
        QString remindButton;
        QString downloadButton;
    };

    static KVStoreVersionChecker &sharedChecker();

    const Settings &settings() const { return m_settings; }
    const Texts &texts() const { return m_texts; }

    void applicationDidFinishLaunching();
    void applicationWillEnterForeground();

    // Whether the version from the store is newer than ours (dotted numbers, compared part by part).
    static bool isNewer(const QString &storeVersion, const QString &ownVersion);

private:
    KVStoreVersionChecker();
    void checkIfNeeded();
    void lookupEnded(KVHttpRequest &request);
    void promptIfPossible();
    void buttonPressed(int index);

    Settings m_settings;
    Texts m_texts;
    KVHttpRequest::Ptr m_lookup;
    QString m_offeredVersion; // a newer version waiting to be offered
    QString m_offeredNotes;
    bool m_alertShown = false;
};
