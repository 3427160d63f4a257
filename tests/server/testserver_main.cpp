// keystead-testserver: serves the sample repository (or a local folder) on 127.0.0.1 for trying
// the client by hand. Stops on SIGINT or SIGTERM.
#include "tests/server/sample_repository.h"
#include "tests/server/test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <signal.h>

#include <cstdio>

using namespace testserver;

namespace {

int ParseMode(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("plain") || t == QLatin1String("0"))
        return Protocol::Plain;
    if (t == QLatin1String("blowfish") || t == QLatin1String("1"))
        return Protocol::Blowfish;
    if (t == QLatin1String("ssl") || t == QLatin1String("2"))
        return Protocol::Ssl;
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loopback Keystead server for tests and trying the client."));
    parser.addHelpOption();
    const QCommandLineOption sample(QStringLiteral("sample"), QStringLiteral("Serve the sample repository."));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("TCP port on 127.0.0.1 (default 7777)."), QStringLiteral("port"),
        QStringLiteral("7777"));
    const QCommandLineOption mode(QStringLiteral("mode"),
        QStringLiteral("Transport: plain, blowfish or ssl."), QStringLiteral("mode"),
        QStringLiteral("plain"));
    const QCommandLineOption data(QStringLiteral("data"),
        QStringLiteral("Serve the files of this local folder under $/."), QStringLiteral("folder"));
    parser.addOptions({sample, port, mode, data});
    const QCommandLineOption versions(QStringLiteral("versions"),
        QStringLiteral("Serve the files of the sub-folders 1, 2, ... of this folder as successive versions."),
        QStringLiteral("folder"));
    parser.addOption(versions);
    parser.process(app);

    ServerOptions options;
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    options.port = static_cast<uint16_t>(portNumber);
    options.transportMode = ParseMode(parser.value(mode));
    if (!portOk || portNumber > 65535 || options.transportMode < 0) {
        std::fprintf(stderr, "keystead-testserver: bad --port or --mode\n");
        return 2;
    }
    if (!parser.isSet(sample) && !parser.isSet(data)) {
        std::fprintf(stderr, "keystead-testserver: nothing to serve; give --sample and/or --data FOLDER\n");
        return 2;
    }
    if (parser.isSet(data) && !QFileInfo(parser.value(data)).isDir()) {
        std::fprintf(stderr, "keystead-testserver: %s is not a folder\n", qPrintable(parser.value(data)));
        return 2;
    }

    TestServer server(options);
    int imported = 0;
    server.EditRepository([&](Repository& repo) {
        if (parser.isSet(sample))
            LoadSampleRepository(repo);
        else
            LoadSampleAccounts(repo);
        if (parser.isSet(data))
            imported = ImportFolder(repo, parser.value(data));
        if (parser.isSet(versions))
            ImportVersionFolders(repo, parser.value(versions));
    });
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keystead-testserver: %s\n", e.what());
        return 1;
    }
    std::printf(
        "Listening on 127.0.0.1:%u, transport %s\n", server.Port(), qPrintable(parser.value(mode).toLower()));
    if (parser.isSet(data))
        std::printf("Imported %d files from %s\n", imported, qPrintable(parser.value(data)));
    std::printf("Repository \"%s\"; users:", SampleRepositoryName);
    for (const SampleAccount& a : SampleAccounts)
        std::printf(" %s/%s (Blowfish key %s)", a.name, a.password, a.blowfishKey);
    std::printf("\n");
    std::fflush(stdout);

    int received = 0;
    do {
        sigwait(&stopSignals, &received);
    } while (received == SIGPIPE);
    server.Stop();
    std::printf("Stopped\n");
    return 0;
}
