// A get of a large project through the real main window against the same get without a window: what
// the user interface adds to the get's time. The tree is 100,000 small files (200 bytes to 1 KiB) on
// the loopback test server (its own process, compression off). The window is the program's main
// window as the program builds it, offscreen, logged in through its Connect and Select Repository
// dialogs, the file list showing the project and the Output pane shown; the get is the project tree's
// Get Latest Version command, with the Command Status window up while it runs, and ends when the
// command has returned (the window closed, the views refreshed). The peer is the same get operation
// on a session of its own with the same settings (its directory cache in a folder of its own), as the
// other benchmarks run it. Rounds take turns, each into fresh folders; the goal is on the ratio.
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
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rounds = 3;
const bench::TreeShape Tree = bench::kManySmallFiles;
const QString Project = QStringLiteral("$/proj");

// No keyring: the benchmark stores no password.
class CNoSecrets : public CSecretStore
{
public:
    SecretResult StoreSecret(const QString&, const QString&) override
    {
        return {SecretStatus::NoKeyring, {}, {}};
    }
    SecretResult ReadSecret(const QString&) override { return {SecretStatus::NotFound, {}, {}}; }
    SecretResult DeleteSecret(const QString&) override { return {SecretStatus::NotFound, {}, {}}; }
};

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
    CNoSecrets m_secrets;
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

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    bench::KeepClientFoldersIn(dir);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetClientCompression(0);

    const QString data = dir.filePath(QStringLiteral("data"));
    bench::WriteTree(data + QStringLiteral("/proj"), Tree);
    QProcess server;
    const uint16_t port = bench::StartTestServer(server, QStringLiteral(KEYSTEAD_TESTSERVER_EXE),
        {QStringLiteral("--data"), data, QStringLiteral("--no-compression")});

    CWindowedClient window(port, dir.filePath(QStringLiteral("window")));
    CPlainClient plain(
        port, dir.filePath(QStringLiteral("plain")), window.StartSettings(), window.GetOptions());
    bench::PairedTimes times;
    for (int round = 0; round < Rounds; ++round) {
        const QString windowed = dir.filePath(QStringLiteral("windowed-%1").arg(round));
        window.ShowProject(windowed);
        times.ours.push_back(bench::BestOf(1, [&] { window.Get(); }));
        if (const int count = CountTreeFiles(windowed); count != Tree.Files())
            Fail("the windowed get did not fetch every file:", QString::number(count));
        QDir(windowed).removeRecursively();
        const QString without = dir.filePath(QStringLiteral("plain-%1").arg(round));
        times.theirs.push_back(bench::BestOf(1, [&] { plain.Get(without); }));
        if (const int count = CountTreeFiles(without); count != Tree.Files())
            Fail("the plain get did not fetch every file:", QString::number(count));
        QDir(without).removeRecursively();
    }
    const char* what = "get, 100,000 small files, main window";
    bench::ReportPaired(what, times, "same get without a window");
    bench::SummaryPaired(what, times, "same get without a window", "<= 1.05");
    server.terminate();
    server.waitForFinished();
    return 0;
}
