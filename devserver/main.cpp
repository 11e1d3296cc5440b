// korvel-devserver: the local development server that speaks everything the client speaks.
#include "DevFaults.h"
#include "DevFixture.h"
#include "DevHttp.h"
#include "DevSamples.h"
#include "DevService.h"
#include "DevStore.h"

#include "Platform/Core/KVConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <cstdio>
#include <cstdlib>

namespace {

// Points at the server on main's stack. It is set just before the handlers are installed and
// cannot dangle after that, because main then leaves through _Exit without unwinding.
DevHttpServer *runningServer = nullptr;

void stopOnSignal(int)
{
    if (runningServer)
        runningServer->stop();
}

// Gives back the exit code, so that main can report and leave in one statement. Returning from
// main, unlike _Exit, still runs the destructors, which clears away a temporary state folder.
int failWith(const QString &message)
{
    std::fprintf(stderr, "korvel-devserver: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local development server: login, Connect, registration and reset, the signed web API,\n"
        "the transfer-server block protocol with endup, thumbnails and media GETs, the analytics\n"
        "endpoint, on 127.0.0.1. Prints \"listening on 127.0.0.1:PORT\" on stdout once ready.\n\n"
        "Fault rules (--fault, or POST /_control with one rule per line, \"clear\", \"zip on|off\"):\n"
        "  MATCH [delay=MS] [drop=before|during] [status=CODE] [body=short|long]\n"
        "        [error=CODE] [msg=TEXT] [times=N]\n"
        "  MATCH: a web-API method (qorta_api_file_list_id...), login, qorta_api_connect, up, down,\n"
        "  endup, bc, thumb, media, or * for any request. msg is percent-decoded. times=N: the next\n"
        "  N matching requests fail, then the rule is gone. GET /_control lists the rules."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                  QStringLiteral("PORT"), QStringLiteral("8088"));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("State folder (metadata and stored files); default: a temporary "
                                                  "folder removed at exit."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption fixture(QStringLiteral("fixture"),
                                     QStringLiteral("JSON fixture that seeds a new state folder."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Seed a new state folder with the demo accounts and sample "
                                                 "content (demo/demo1234, unbound/unbound1, expired/expired1)."));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("A fault rule (repeatable)."),
                                   QStringLiteral("RULE"));
    const QCommandLineOption zip(QStringLiteral("zip"),
                                 QStringLiteral("Send XML replies in the compressed container (\"Zip_enable\")."));
    const QCommandLineOption requestLog(QStringLiteral("request-log"),
                                        QStringLiteral("Append each request line (and the block headers) to FILE, "
                                                       "passwords and codes masked: for tests."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No log line per request."));
    const QCommandLineOption smsCode(QStringLiteral("sms-code"),
                                     QStringLiteral("The code every SMS step expects."), QStringLiteral("CODE"),
                                     QStringLiteral("123456"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Configuration file (keys shared with the client)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections served at once (idle ones are closed early past half of them)."),
        QStringLiteral("N"), QString::number(DevHttpServer::Limits().maxConnections));
    const QCommandLineOption headDeadline(QStringLiteral("head-deadline"),
                                          QStringLiteral("Time a request head may take to arrive, in ms."),
                                          QStringLiteral("MS"), QString::number(DevHttpServer::Limits().headDeadlineMs));
    const QCommandLineOption bodyDeadline(QStringLiteral("body-deadline"),
                                          QStringLiteral("Time a request body may take to arrive from its first "
                                                         "read, in ms."),
                                          QStringLiteral("MS"), QString::number(DevHttpServer::Limits().bodyDeadlineMs));
    const QCommandLineOption writeAlbum(QStringLiteral("write-album"),
                                        QStringLiteral("Write a small photo album (pictures and a video) for the "
                                                       "client's demo into DIR, then exit."),
                                        QStringLiteral("DIR"));
    parser.addOptions({port, state, fixture, demo, fault, zip, requestLog, quiet, smsCode, config, maxConnections,
                       headDeadline, bodyDeadline, writeAlbum});
    parser.process(app);

    if (parser.isSet(writeAlbum)) {
        QString error;
        if (!DevSamples::writeAlbum(parser.value(writeAlbum), &error))
            return failWith(error);
        return 0;
    }

    if (parser.isSet(config) && !KVConfig::shared().load(parser.value(config)))
        return failWith(QStringLiteral("cannot read ") + parser.value(config));
    if (KVConfig::shared().signingKey().isEmpty())
        return failWith(QStringLiteral("no configuration with a signing key was found"));

    // A temporary state only when none is given; it goes when the server ends.
    std::optional<QTemporaryDir> temporaryState;
    if (!parser.isSet(state)) {
        temporaryState.emplace();
        if (!temporaryState->isValid())
            return failWith(QStringLiteral("cannot make a temporary state folder"));
    }
    const QString stateFolder = temporaryState ? temporaryState->path() : parser.value(state);
    DevStore store;
    QString error;
    if (!store.open(stateFolder, &error))
        return failWith(error);
    if (store.isEmpty()) {
        if (parser.isSet(demo) && !DevFixture::loadDemo(store, &error))
            return failWith(error);
        if (parser.isSet(fixture) && !DevFixture::loadFile(store, parser.value(fixture), &error))
            return failWith(error);
    }
    store.setCode(QStringLiteral("sms"), parser.value(smsCode));

    DevFaults faults;
    for (const QString &rule : parser.values(fault)) {
        if (!faults.add(rule, &error))
            return failWith(error);
    }

    DevAddress address;
    address.transferHost = KVConfig::shared().transferHost();
    DevService service(store, faults, address);
    service.setZipReplies(parser.isSet(zip));
    service.setQuiet(parser.isSet(quiet));
    if (parser.isSet(requestLog) && !service.setRequestLog(parser.value(requestLog)))
        return failWith(QStringLiteral("cannot write ") + parser.value(requestLog));

    DevHttpServer::Limits limits;
    bool limitsOk = true, ok = false;
    limits.maxConnections = parser.value(maxConnections).toInt(&ok);
    limitsOk = ok && limits.maxConnections > 0;
    limits.headDeadlineMs = parser.value(headDeadline).toInt(&ok);
    limitsOk = limitsOk && ok && limits.headDeadlineMs > 0;
    limits.bodyDeadlineMs = parser.value(bodyDeadline).toInt(&ok);
    limitsOk = limitsOk && ok && limits.bodyDeadlineMs > 0;
    if (!limitsOk)
        return failWith(QStringLiteral("--max-connections, --head-deadline and --body-deadline take positive numbers"));
    // Every connection holds a descriptor: allow as many as the system lets this process have.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    DevHttpServer server([&service](const DevRequest &request, DevBodyReader &body) {
        return service.handle(request, body);
    }, limits);
    bool portOk = false;
    const int requested = parser.value(port).toInt(&portOk);
    const int bound = portOk ? server.listen(requested) : -1;
    if (bound < 0)
        return failWith(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(parser.value(port)));
    address.hostPort = QStringLiteral("127.0.0.1:%1").arg(bound);

    runningServer = &server;
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    server.run();
    // Connection threads may still be running: leave without tearing the state down under them
    // (the database is consistent at every commit).
    if (temporaryState)
        temporaryState->remove();
    std::_Exit(0);
}
