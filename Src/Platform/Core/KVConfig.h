#pragma once
// The build's configuration values (keys, application id, default hosts...), read from
// an INI file: KORVEL_CONFIG or --config, else korvel.conf beside the binary.
// They are settings, never constants in code; the bundled file holds development values.
#include <QHash>
#include <QMutex>
#include <QString>

class KVConfig
{
public:
    static KVConfig &shared();

    // Loads the file (replacing every value read before). Answers false when it cannot be read.
    bool load(const QString &path);
    QString loadedPath() const;

    QString value(const QString &key, const QString &fallback = QString()) const;
    // Tests and the command line override single values.
    void setValue(const QString &key, const QString &value);

    // The values the code reads, by name.
    QString signingKey() const { return value(QStringLiteral("signing_key")); }
    QString passwordKey() const { return value(QStringLiteral("password_key")); }
    QString appID() const { return value(QStringLiteral("app_id")); }
    QString desExpansionVariant() const { return value(QStringLiteral("des_expansion_variant")); }
    QString defaultServerHost() const { return value(QStringLiteral("default_server_host")); }
    QString publicServerHost() const { return value(QStringLiteral("public_server_host")); }
    QString transferHost() const { return value(QStringLiteral("transfer_host")); }
    QString transferHostAddress() const { return value(QStringLiteral("transfer_host_address")); }
    QString supportEmail() const { return value(QStringLiteral("support_email")); }
    QString bundleVersion() const { return value(QStringLiteral("bundle_version")); }
    QString displayName() const { return value(QStringLiteral("display_name")); }

private:
    KVConfig();
    void loadDefault();

    mutable QMutex m_lock;
    QHash<QString, QString> m_values;
    QString m_path;
};
