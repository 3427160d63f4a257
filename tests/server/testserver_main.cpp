// keystead-testserver: serves the sample repository (or a local folder) on 127.0.0.1 for trying
// the client by hand. Stops on SIGINT or SIGTERM.
#include "tests/server/check_in_journal.h"
#include "tests/server/sample_repository.h"
#include "tests/server/test_server.h"
#include "tests/server/user_key_files.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <signal.h>

#include <cstdio>

using namespace testserver;

namespace {

// Matches without regard to case, so "SSL" and "2" both give Protocol::Ssl. Any other text, the
// empty one included, gives -1, which main takes as a bad --mode.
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
    // With SIGPIPE blocked, a write to a socket whose client has gone fails with an error instead
    // of ending the process. Threads inherit this mask, so it also covers those the server starts
    // later. The wait loop at the end discards the signal.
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
    const QCommandLineOption plainReplies(
        QStringLiteral("no-compression"), QStringLiteral("Send every reply body uncompressed."));
    parser.addOption(plainReplies);
    const QCommandLineOption keyFiles(QStringLiteral("write-key-files"),
        QStringLiteral(
            "Write each sample user's Blowfish key file (<user>.sek) into this folder, to import in the "
            "client before a Blowfish login."),
        QStringLiteral("folder"));
    parser.addOption(keyFiles);
    const QCommandLineOption sync(QStringLiteral("sync"),
        QStringLiteral("Append the bytes that arrive for check ins to a journal in this folder, and answer a "
                       "check in only once the journal is on disk."),
        QStringLiteral("folder"));
    parser.addOption(sync);
    const QCommandLineOption deflateLevel(QStringLiteral("deflate-level"),
        QStringLiteral(
            "zlib level (1-9) of the file bodies a get sends zipped (default 6, the client's own). "
            "A benchmark on one machine may ask for 1, so that the server's compression takes less "
            "from the client it measures."),
        QStringLiteral("level"));
    parser.addOption(deflateLevel);
    // Prints the help or an error and exits by itself on --help or an unknown option, so the code
    // below only sees options declared above. Each option must therefore be added before this
    // call.
    parser.process(app);

    ServerOptions options;
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // The cast keeps the low 16 bits, so 70000 would become 4464 here. The range check below
    // therefore tests portNumber, not options.port.
    options.port = static_cast<uint16_t>(portNumber);
    options.transportMode = ParseMode(parser.value(mode));
    options.compressReplies = !parser.isSet(plainReplies);
    // A bad command line ends with status 2, here and in the checks that follow; a failure to
    // write key files, open the journal or listen ends with 1.
    if (!portOk || portNumber > 65535 || options.transportMode < 0) {
        std::fprintf(stderr, "keystead-testserver: bad --port or --mode\n");
        return 2;
    }
    // Without the option, bodyDeflateLevel keeps the default that ServerOptions gives it. Text
    // that is no number clears levelOk, and 0 or 10 fails the range test.
    if (parser.isSet(deflateLevel)) {
        bool levelOk = false;
        options.bodyDeflateLevel = parser.value(deflateLevel).toInt(&levelOk);
        if (!levelOk || options.bodyDeflateLevel < 1 || options.bodyDeflateLevel > 9) {
            std::fprintf(stderr, "keystead-testserver: --deflate-level takes 1 to 9\n");
            return 2;
        }
    }
    // --versions alone does not count as something to serve; it only adds to what --sample or
    // --data loads.
    if (!parser.isSet(sample) && !parser.isSet(data)) {
        std::fprintf(stderr, "keystead-testserver: nothing to serve; give --sample and/or --data FOLDER\n");
        return 2;
    }
    if (parser.isSet(data) && !QFileInfo(parser.value(data)).isDir()) {
        std::fprintf(stderr, "keystead-testserver: %s is not a folder\n", qPrintable(parser.value(data)));
        return 2;
    }

    QStringList keyFilesWritten;
    if (parser.isSet(keyFiles)) {
        // The keys are written with the identity1 of the same options object that the server
        // receives below, so set that field before this call if it ever becomes configurable. An
        // empty list is taken as failure.
        keyFilesWritten = WriteSampleKeyFiles(parser.value(keyFiles), options.identity1);
        if (keyFilesWritten.isEmpty()) {
            std::fprintf(stderr, "keystead-testserver: cannot write key files into %s\n",
                qPrintable(parser.value(keyFiles)));
            return 1;
        }
    }

    if (parser.isSet(sync)) {
        try {
            // The options share ownership of the journal, so it lives as long as any copy of them
            // does, and main can still ask for its path after the server is built.
            options.checkInJournal = std::make_shared<CheckInJournal>(parser.value(sync));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "keystead-testserver: %s\n", e.what());
            return 1;
        }
    }

    // The constructor takes the options by value: a change made to them after this line does not
    // reach the server.
    TestServer server(options);
    int imported = 0;
    // Filled before Start, so no client can connect to a half-loaded repository. The order is
    // sample or accounts first, then the --data folder, then the version folders on top. Without
    // --sample, the check above has made sure that --data is given, and the sample accounts are
    // loaded so that there are still users to log in with.
    server.EditRepository([&](Repository& repo) {
        if (parser.isSet(sample))
            LoadSampleRepository(repo);
        else
            LoadSampleAccounts(repo);
        // Import warnings go to stderr and leave the exit status alone; the server still starts.
        const auto warn = [](const QString& line) {
            std::fprintf(stderr, "keystead-testserver: warning: %s\n", qPrintable(line));
        };
        if (parser.isSet(data))
            imported = ImportFolder(repo, parser.value(data), warn);
        if (parser.isSet(versions))
            ImportVersionFolders(repo, parser.value(versions), warn);
    });
    try {
        // Throws when it cannot listen, for example because another process holds the port.
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keystead-testserver: %s\n", e.what());
        return 1;
    }
    // Takes the port from the running server rather than from the options, so that --port 0 shows
    // the port really in use.
    std::printf(
        "Listening on 127.0.0.1:%u, transport %s\n", server.Port(), qPrintable(parser.value(mode).toLower()));
    if (parser.isSet(data))
        std::printf("Imported %d files from %s\n", imported, qPrintable(parser.value(data)));
    std::printf("Repository \"%s\"; users:", SampleRepositoryName);
    // The user list comes from the same table whatever is served. An account with passwordDays of
    // 30 prints as valid, one with 0 or less as expired.
    for (const SampleAccount& a : SampleAccounts) {
        std::printf(" %s/%s (Blowfish key %s, password %s)", a.name, a.password, a.blowfishKey,
            a.passwordDays > 0 ? "valid" : "expired: changed at login");
    }
    std::printf("\n");
    if (options.checkInJournal)
        std::printf("Check ins are synced to %s\n", qPrintable(options.checkInJournal->Path()));
    for (const QString& path : keyFilesWritten)
        std::printf("Wrote the key file %s\n", qPrintable(path));
    // Stdout is fully buffered when it goes to a pipe or file. Without the flush, a script waiting
    // for the "Listening" line would see nothing while main blocks in sigwait.
    std::fflush(stdout);

    int received = 0;
    // Each sigwait takes one pending signal out of the blocked set. SIGPIPE goes round again;
    // SIGINT or SIGTERM leaves the loop, and the shutdown then runs as ordinary code on the main
    // thread, free of the limits of a signal handler.
    do {
        sigwait(&stopSignals, &received);
    } while (received == SIGPIPE);
    server.Stop();
    std::printf("Stopped\n");
    return 0;
}
