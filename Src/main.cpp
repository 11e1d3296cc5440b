// Process entry: the application delegate takes over from here.
#include "Platform/Core/KVConfig.h"
#include "Platform/Core/KVLog.h"
#include "Platform/Core/KVPaths.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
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
    parser.addOption(homeOption);
    parser.addOption(configOption);
    parser.addOption(idiomOption);
    parser.process(app);

    if (parser.isSet(homeOption))
        KVPaths::setHome(parser.value(homeOption));
    if (parser.isSet(configOption) && !KVConfig::shared().load(parser.value(configOption))) {
        kvLog(QStringLiteral("cannot read configuration %1").arg(parser.value(configOption)));
        return 2;
    }

    kvLog(QStringLiteral("home: %1").arg(KVPaths::home()));
    return 0;
}
