/*
 * Looks up the store's version and offers a newer one in an alert. Launch and each change to the
 * active state lead to checkIfNeeded, which starts a lookup; lookupEnded compares the answer with
 * the application's own version and promptIfPossible shows it. buttonPressed then records the
 * choice in the user defaults, which later checks read. m_lookup and m_alertShown keep it to one
 * lookup and one alert at a time.
 */
#include "Shell/KVStoreVersionChecker.h"

#include "Kit/KVScreenBridge.h"
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVUserDefaults.h"
#include "Platform/UI/Window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUrl>
#include <QUrlQuery>
#include <QVersionNumber>

namespace {
const QString lastRemindedKey = QStringLiteral("KVStoreVersionChecker.lastReminded");
const QString ignoredVersionKey = QStringLiteral("KVStoreVersionChecker.ignoredVersion");

// The values are the positions in the button list passed to showAlert, so both must change
// together.
enum Button : int { RemindButton = 0, IgnoreButton = 1, DownloadButton = 2 };

QString localized(const char *text)
{
    return QCoreApplication::translate("KVStoreVersionChecker", text);
}

bool isWebAddress(const QUrl &url)
{
    // QUrl keeps the scheme in lower case, so a plain comparison is enough. An unset address fails
    // here, as do schemes such as file.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}
} // namespace

KVStoreVersionChecker &KVStoreVersionChecker::sharedChecker()
{
    // The object is never deleted. The first call has to come after the application object exists,
    // or the constructor finds nothing to connect to and later activations start no check.
    static KVStoreVersionChecker *shared = new KVStoreVersionChecker;
    return *shared;
}

KVStoreVersionChecker::KVStoreVersionChecker()
{
    const QLocale locale;
    m_settings.storeLanguage = locale.name();
    m_settings.storeCountry = QLocale::territoryToCode(locale.territory());
    m_settings.applicationVersion = KVConfig::shared().bundleVersion();
    if (m_settings.applicationVersion.isEmpty())
        m_settings.applicationVersion = QCoreApplication::applicationVersion();
    m_settings.applicationIdentifier = QCoreApplication::applicationName();

    // Filled by position in the order of Texts, where the ignore text precedes the remind text,
    // unlike in the alert.
    m_texts = {localized("New in this version"),
               localized("新版本可供升级"),
               localized("Version %@"),
               localized("OK"),
               localized("不再提醒该版本"),
               localized("以后提醒"),
               localized("立即下载")};

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationWillEnterForeground();
        });
    }
}

void KVStoreVersionChecker::applicationDidFinishLaunching()
{
    if (m_settings.checkAtLaunch)
        checkIfNeeded();
}

void KVStoreVersionChecker::applicationWillEnterForeground()
{
    checkIfNeeded();
}

bool KVStoreVersionChecker::isNewer(const QString &storeVersion, const QString &ownVersion)
{
    const QVersionNumber store = QVersionNumber::fromString(storeVersion);
    // Parts compare as numbers, so 1.10 is newer than 1.9. Text without a leading number gives a
    // null version and counts as not newer.
    return !store.isNull() && store > QVersionNumber::fromString(ownVersion);
}

void KVStoreVersionChecker::checkIfNeeded()
{
    const QUrl lookup(KVConfig::shared().value(QStringLiteral("version_lookup_url")));
    if (!isWebAddress(lookup) || m_lookup)
        return;
    const QDateTime reminded = KVUserDefaults::value(lastRemindedKey).toDateTime();
    // With the default of 1.0 day the limit is 86400 seconds: a reminder 23 hours old (82800)
    // still holds the lookup back, one 25 hours old (90000) does not. Without a record there is no
    // wait.
    if (reminded.isValid() &&
        reminded.secsTo(QDateTime::currentDateTimeUtc()) < qint64(m_settings.remindPeriodDays * 86400))
        return;
    QUrl url = lookup;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("bundleId"), m_settings.applicationIdentifier);
    query.addQueryItem(QStringLiteral("lang"), m_settings.storeLanguage);
    query.addQueryItem(QStringLiteral("country"), m_settings.storeCountry);
    url.setQuery(query);
    m_lookup = KVHttpRequest::make("GET", url.toEncoded());
    m_lookup->setCompletion([this](KVHttpRequest &request) { lookupEnded(request); });
    m_lookup->startAsync();
}

// The lookup answers {"results": [{"version": "...", "releaseNotes": "..."}]}.
void KVStoreVersionChecker::lookupEnded(KVHttpRequest &request)
{
    // Emptying m_lookup lets a later check start, while keep holds the request alive until this
    // function returns.
    const KVHttpRequest::Ptr keep = std::move(m_lookup);
    if (request.failed() || request.status() != 200) {
        kvLog(QStringLiteral("version lookup failed: %1").arg(request.status()));
        return;
    }
    // A malformed or empty answer falls through as undefined values to an empty version, which
    // isNewer rejects.
    const QJsonObject entry = QJsonDocument::fromJson(request.responseBody())
                                  .object()
                                  .value(QLatin1String("results"))
                                  .toArray()
                                  .first()
                                  .toObject();
    const QString version = entry.value(QLatin1String("version")).toString();
    if (!isNewer(version, m_settings.applicationVersion) ||
        version == KVUserDefaults::string(ignoredVersionKey))
        return;
    m_offeredVersion = version;
    m_offeredNotes = entry.value(QLatin1String("releaseNotes")).toString();
    promptIfPossible();
}

void KVStoreVersionChecker::promptIfPossible()
{
    if (m_offeredVersion.isEmpty() || m_alertShown)
        return;
    if (m_settings.onlyPromptIfMainWindowIsAvailable && !Window::keyWindow())
        return;
    KVScreenBridge *screens = KVScreenBridge::current();
    if (!screens)
        return;
    m_alertShown = true;
    QString message = QString(m_texts.versionLabelFormat).replace(QStringLiteral("%@"), m_offeredVersion);
    // The two-argument arg() substitutes in one pass, so a %1 inside the notes stays as text.
    if (!m_offeredNotes.isEmpty())
        message += QStringLiteral("\n\n%1\n%2").arg(m_texts.releaseNotesTitle, m_offeredNotes);
    screens->showAlert(m_texts.updateAlertTitle, message,
                       {m_texts.remindButton, m_texts.ignoreButton, m_texts.downloadButton}, 0,
                       [this](int index) { buttonPressed(index); });
}

void KVStoreVersionChecker::buttonPressed(int index)
{
    m_alertShown = false;
    if (index == IgnoreButton) {
        KVUserDefaults::setValue(ignoredVersionKey, m_offeredVersion);
    } else {
        // Reminding and downloading both start the waiting period. Ignoring does not, since it
        // silences only this exact version string.
        KVUserDefaults::setValue(lastRemindedKey, QDateTime::currentDateTimeUtc());
        if (index == DownloadButton) {
            const QUrl store(KVConfig::shared().value(QStringLiteral("store_page_url")));
            if (isWebAddress(store))
                QDesktopServices::openUrl(store);
        }
    }
    m_offeredVersion.clear();
}
