// A get of a large project through the real main window against the same get without a window: what
// the user interface adds to the get's time and to the client's peak memory. The project holds 10,000
// small files (200 bytes to 1 KiB) of its own, the folder the file list shows, and 90,000 more in
// sub-projects below it, on the loopback test server (its own process, compression off). The window is
// the program's main window as the program builds it, offscreen, logged in through its Connect and
// Select Repository dialogs, the file list showing the project and the Output pane shown; the get is
// the project tree's Get Latest Version command, with the Command Status window up while it runs, and
// ends when the command has returned (the window closed, the file list refilled). The peer is the same
// get operation on a session of its own with the same settings (its directory cache in a folder of its
// own), as the other benchmarks run it. Time: five rounds, each into fresh folders, each get starting
// on a disk that has written out what came before, the two taking turns at going first; the goal is on
// the median ratio. Memory: each get runs once more in a process of its own (this program started again
// with --memory), both with the window logged in and showing the project, and the peak resident size
// (VmHWM) is taken over the get alone; the goal is on what the get through the window adds to the
// peak of the get without one.
#include "bench_session.h"
#include "bench_support.h"
#include "bench_trees.h"

#include "commands/item_worker_options.h"
#include "connection/compression_settings.h"
#include "dialogs/login/connect_dialog.h"
#include "dialogs/login/select_repository_dialog.h"
#include "dialogs/program/program_commands.h"
#include "dialogs/progress/command_status_dialog.h"
#include "foundation/registry_helpers.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/pane_seams.h"
#include "operations/interactive_session.h"
#include "operations/operation_client.h"
#include "platform/registry_store.h"
#include "platform/secret_store.h"
#include "resources/command_ids.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

constexpr int Rounds = 5;
// The files of the shown folder, and the sub-projects below it.
constexpr int ShownFiles = 10'000;
constexpr bench::TreeShape Below {9, 10, 1000, 200, 825};
constexpr int TreeFiles = ShownFiles + Below.groups * Below.foldersPerGroup * Below.filesPerFolder;
const QString Project = QStringLiteral("$/proj");
constexpr double MemoryGoalMiB = 16.0;

// The client's message-compression setting, read by the next session at its connect.
void SetClientCompression(int enabled)
{
    const QString section = QString::fromLatin1(SessionSettings::ProfileKey) + QLatin1Char('\\')
        + QString::fromLatin1(ZipMessageSettings::Section);
    RegWriteDword(CRegistryStore::CurrentUser(), section,
        QString::fromLatin1(ZipMessageSettings::EnabledValue), static_cast<uint32_t>(enabled));
}

void Fail(const char* what, const QString& message = QString())
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(message));
    std::exit(2);
}

template<class T> T* Control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QStringLiteral("c%1").arg(id));
}

// Answers the login road's dialogs as the user does: the server and admin/admin in Connect, the
// offered repository in Select Repository, the default button of any message box.
class CLoginAnswers : public QObject
{
public:
    explicit CLoginAnswers(uint16_t port)
        : m_port(port)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &CLoginAnswers::AnswerModal);
        timer->start(20);
    }

private:
    void AnswerModal()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        if (auto* connectDialog = dynamic_cast<CDialogConnect*>(modal)) {
            Control<QComboBox>(*connectDialog, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            Control<QComboBox>(*connectDialog, 1132)->setEditText(QString::number(m_port));
            Control<QLineEdit>(*connectDialog, 1167)->setText(QStringLiteral("admin"));
            Control<QLineEdit>(*connectDialog, 1168)->setText(QStringLiteral("admin"));
            Control<QAbstractButton>(*connectDialog, 1164)->click();
        } else if (auto* select = dynamic_cast<CDialogSelectRepository*>(modal)) {
            Control<QAbstractButton>(*select, 1134)->click();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->accept();
        }
    }

    uint16_t m_port;
};

// The program's main window with every command, logged in on the server, Get Latest Version of a
// project going without its dialog and recursively, the file list showing the project.
class CWindowedClient
{
public:
    CWindowedClient(uint16_t port, const QString& home)
        : m_hive(home + QStringLiteral("/hive"), RegistryHive::CurrentUser)
    {
        CMainFrameSetup setup;
        setup.statusViews = CDialogCommandStatus::Factory();
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_commands = std::make_unique<CProgramCommands>(*m_frame);
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        options.SetTreeCommandDialogs({0, 0, 0, 0});
        options.SetRecursive(1);
        options.Save(status);
        m_frame->ShowSessionNotStarted();
        m_frame->ShowAtStart();
        m_frame->ShowPane(PaneId::Output);
        {
            CLoginAnswers answers(port);
            m_frame->ExecuteCommand(CommandId::Login);
        }
        if (!m_frame->IsLoggedIn())
            Fail("the window did not log in");
    }

    ~CWindowedClient()
    {
        m_frame->GetSession().SetPrompter(nullptr);
        m_frame.reset();
    }

    CWindowedClient(const CWindowedClient&) = delete;
    CWindowedClient& operator=(const CWindowedClient&) = delete;

    // Shows the project with folder as its working folder.
    void ShowProject(const QString& folder)
    {
        m_frame->GetSession().GetDirectoryCache().SetWorkingFolder(Project, folder);
        m_frame->GetTreeView()->SelectProjectInTree(Project);
        m_frame->SetCommandTarget(0);
        QApplication::processEvents();
    }

    // Get Latest Version from the tree; returns once the command has.
    void Get() { m_frame->ExecuteCommand(CommandId::GetLatestVersion); }

    // The settings the login road started the window's session with.
    CSessionStartSettings StartSettings()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        CSessionStartSettings settings;
        settings.checkSocketValid = options.GetCheckSocketValid() != 0;
        settings.deltaTransfer = options.GetDeltaTransfer() != 0;
        settings.connectionType = options.GetConnectionType();
        settings.server = m_frame->GetServerName();
        settings.port = m_frame->GetPortText();
        settings.repository = m_frame->GetRepositoryName();
        settings.user = m_frame->GetUserName();
        return settings;
    }

    CGetOptions GetOptions()
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        return GetOptionsOf(options);
    }

private:
    CRegistryStore m_hive;
    bench::CNoSecrets m_secrets;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CProgramCommands> m_commands;
};

// The same get without a window: a session of its own, started with the window's settings, getting
// the project recursively as the Get command does.
class CPlainClient
{
public:
    CPlainClient(uint16_t port, const QString& home, CSessionStartSettings settings, CGetOptions options)
        : m_options(options)
    {
        const QString temp = home + QStringLiteral("/temp");
        QDir().mkpath(temp);
        QString message;
        if (!bench::OpenSampleSession(m_client, port, temp, message))
            Fail("no session:", message);
        settings.tempFolder = temp;
        settings.cacheFolder = home + QStringLiteral("/cache");
        int cacheCreated = 0, cancelled = 0;
        if (m_client.StartSession(settings, cacheCreated, cancelled, message) != 0)
            Fail("no session start:", message);
        // As the window's tree has read it when it showed the project.
        if (m_client.GetProjectId(Project, m_projectId, message) != 0
            || m_client.CheckAndRefreshProject(Project, m_projectId, 1, 0, cancelled, message) != 0)
            Fail("no project:", message);
    }

    // Into folder, the project's working folder as in the window.
    void Get(const QString& folder)
    {
        m_client.GetDirectoryCache().SetWorkingFolder(Project, folder);
        int cancelled = 0;
        QString message;
        COperationResultArray results;
        const int result = m_client.GetProject(
            Project, m_projectId, 1, folder, 1, 0, m_options, cancelled, message, results);
        if (result != 0)
            Fail("the plain get failed:", message);
    }

private:
    COperationClient m_client;
    CGetOptions m_options;
    uint64_t m_projectId = 0;
};

// The tree's files below folder (the working folders' own state files left out).
int CountTreeFiles(const QString& folder)
{
    int count = 0;
    for (QDirIterator it(folder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++count;
    return count;
}

// The project: the shown folder's own files beside the sub-projects, sizes as in the tree below.
void WriteProject(const QString& root)
{
    bench::WriteTree(root, Below);
    for (int i = 0; i < ShownFiles; ++i) {
        const QByteArray body = bench::TextBody(i, Below.minBytes + (i * 7919) % Below.spreadBytes);
        QFile file(QStringLiteral("%1/f%2.txt").arg(root).arg(i, 5, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            Fail("cannot write the project");
    }
}

// Starts the peak resident size afresh from the present size, so that the peak is the get's alone.
void ResetHighWaterMark()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        Fail("the peak resident size cannot be reset");
}

// The child's side of the memory measure: port, work folder, and "window" for the get through the
// window or "plain" for the same get without one. The window is logged in and shows the project either
// way; prints "peak <KiB> before <KiB>" over the get alone.
int MeasureOneGet(const QStringList& args)
{
    const uint16_t port = static_cast<uint16_t>(args.value(0).toUInt());
    const QString work = args.value(1);
    const bool throughWindow = args.value(2) == QLatin1String("window");
    SetClientCompression(0);
    CWindowedClient window(port, work + QStringLiteral("/window"));
    std::unique_ptr<CPlainClient> plain;
    if (!throughWindow)
        plain = std::make_unique<CPlainClient>(
            port, work + QStringLiteral("/plain"), window.StartSettings(), window.GetOptions());
    const QString folder = work + QStringLiteral("/out");
    window.ShowProject(folder);
    ResetHighWaterMark();
    const long before = bench::HighWaterMarkKiB(::getpid());
    if (throughWindow)
        window.Get();
    else
        plain->Get(folder);
    const long peak = bench::HighWaterMarkKiB(::getpid());
    if (const int count = CountTreeFiles(folder); count != TreeFiles)
        Fail("the get did not fetch every file:", QString::number(count));
    std::printf("peak %ld before %ld\n", peak, before);
    return 0;
}

struct Peak
{
    double peakMiB = 0;
    double beforeMiB = 0;
};

// Runs one get in a fresh process below work with fresh settings and data folders.
Peak MeasureGet(uint16_t port, const QString& work, bool throughWindow)
{
    QProcess child;
    bench::StartSelfWithClientFoldersIn(child, work,
        {QStringLiteral("--memory"), QString::number(port), work,
            throughWindow ? QStringLiteral("window") : QStringLiteral("plain")});
    const bool ended = child.waitForFinished(-1);
    const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("peak (\\d+) before (\\d+)"))
                                             .match(QString::fromLocal8Bit(child.readAllStandardOutput()));
    if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !peak.hasMatch())
        Fail(
            "the memory measure failed:", throughWindow ? QStringLiteral("window") : QStringLiteral("plain"));
    QDir(work).removeRecursively();
    return {peak.captured(1).toLong() / 1024.0, peak.captured(2).toLong() / 1024.0};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--memory")); at >= 0)
        return MeasureOneGet(arguments.mid(at + 1));

    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    SetClientCompression(0);

    const QString data = dir.filePath(QStringLiteral("data"));
    WriteProject(data + QStringLiteral("/proj"));
    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), data, QStringLiteral("--no-compression")});

    const Peak windowPeak = MeasureGet(port, dir.filePath(QStringLiteral("memory-window")), true);
    const Peak plainPeak = MeasureGet(port, dir.filePath(QStringLiteral("memory-plain")), false);

    CWindowedClient window(port, dir.filePath(QStringLiteral("window")));
    CPlainClient plain(
        port, dir.filePath(QStringLiteral("plain")), window.StartSettings(), window.GetOptions());
    // One get into folder, timed from a disk that has written out what came before; the tree is
    // checked and removed afterwards.
    const auto timedGet = [&](const QString& folder, const char* which, const std::function<void()>& get) {
        ::sync();
        const double seconds = bench::BestOf(1, get);
        if (const int count = CountTreeFiles(folder); count != TreeFiles)
            Fail(which, QString::number(count));
        QDir(folder).removeRecursively();
        return seconds;
    };
    const auto windowedGet = [&](int round) {
        const QString folder = dir.filePath(QStringLiteral("windowed-%1").arg(round));
        window.ShowProject(folder);
        return timedGet(folder, "the windowed get did not fetch every file:", [&] { window.Get(); });
    };
    const auto plainGet = [&](int round) {
        const QString folder = dir.filePath(QStringLiteral("plain-%1").arg(round));
        return timedGet(folder, "the plain get did not fetch every file:", [&] { plain.Get(folder); });
    };
    // Each goes first in every other round, so that what the machine carries over falls on both alike.
    bench::PairedTimes times;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2 == 0) {
            times.ours.push_back(windowedGet(round));
            times.theirs.push_back(plainGet(round));
        } else {
            times.theirs.push_back(plainGet(round));
            times.ours.push_back(windowedGet(round));
        }
    }
    const char* what = "get through the main window, 10,000 files in the shown folder, 100,000 in the tree";
    bench::ReportPaired(what, times, "same get without a window");
    bench::SummaryPaired(what, times, "same get without a window", "<= 1.05");
    const double riseMiB = windowPeak.peakMiB - plainPeak.peakMiB;
    std::printf("peak memory of the get: %.1f MiB through the main window (%.1f MiB before it), %.1f MiB "
                "without a window (%.1f MiB before it): the window adds %.1f MiB\n",
        windowPeak.peakMiB, windowPeak.beforeMiB, plainPeak.peakMiB, plainPeak.beforeMiB, riseMiB);
    bench::Summary("get through the main window, 10,000 files in the shown folder, peak memory rise",
        "16 MiB over the same get without a window", riseMiB / MemoryGoalMiB, "<= 1.0");
    server.terminate();
    server.waitForFinished();
    return 0;
}
