#pragma once

// The frame-and-login fixture of the structure commands' road tests.
#include "commands/item_commands.h"
#include "commands/structure_commands.h"
#include "connection/protocol_constants.h"
#include "dialogs/kit/kv_dialog.h"
#include "dialogs/operation/command_status_dialog.h"
#include "dialogs/operation/connect_dialog.h"
#include "dialogs/operation/item_command_dialogs.h"
#include "dialogs/operation/login_commands.h"
#include "dialogs/operation/select_repository_dialog.h"
#include "dialogs/operation/structure_command_dialogs.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "operations/operation_prompts.h"
#include "platform/registry_store.h"
#include "resources/command_ids.h"
#include "tests/dialogs/operation/dialog_driving.h"
#include "tests/mainwindow/fake_ui_services.h"
#include "tests/server/test_server_fixture.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <deque>
#include <functional>
#include <memory>

namespace structureroad {

using namespace dialogdriving;

class ScriptedPrompter : public IOperationPrompter
{
public:
    CPromptAnswer Ask(const CPromptQuestion& question, QObject*) override
    {
        asked.push_back(question.kind);
        CPromptAnswer answer;
        if (!answers.empty()) {
            answer.answer = answers.front();
            answers.pop_front();
        }
        return answer;
    }
    std::vector<CPromptKind> asked;
    std::deque<int> answers;
};

inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real main window with the item and structure commands installed, logged in to the loopback
// server by OpenProject; the file dialogs, messages, launcher and prompts are scripted.
class StructureRoadFixture : public TestServerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        SetMessageService(&m_messages);
        CKVDialog::ForgetRememberedGeometry();
        CMainFrameSetup setup;
        setup.statusViews = CDialogCommandStatus::Factory();
        setup.services = {&m_messages, &m_fileDialogs, &m_launcher, &m_keyboard, &m_help};
        setup.userHive = &m_hive;
        setup.secrets = &m_secrets;
        m_frame = std::make_unique<CMainFrame>(std::move(setup));
        m_frame->GetOutputView()->SetLineLimitReader([] { return 500; });
        m_login = std::make_unique<CLoginCommands>(*m_frame);
        m_login->Install();
        m_list = InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_dialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_commands = std::make_unique<CItemCommands>(*m_frame, *m_dialogs);
        m_commands->Install();
        m_structureDialogs = std::make_unique<CStructureCommandDialogs>(*m_frame);
        m_structure = std::make_unique<CStructureCommands>(
            *m_frame, *m_structureDialogs, *m_commands, m_commands->EnableStates());
        m_structure->Install();
        SetOptions([](CClientOptions& o) {
            o.SetTreeCommandDialogs({0, 0, 0, 0});
            o.SetListCommandDialogs({0, 0, 0, 0});
            o.SetSetFileTime(2);
            o.SetUndoCheckOutChangedFile(1);
        });
    }

    void TearDown() override
    {
        m_frame->GetSession().SetPrompter(nullptr);
        m_frame.reset();
        m_structure.reset();
        m_structureDialogs.reset();
        m_commands.reset();
        m_dialogs.reset();
        m_login.reset();
        SetMessageService(nullptr);
        TestServerFixture::TearDown();
    }

    void SetOptions(const std::function<void(CClientOptions&)>& change)
    {
        CClientOptions options(m_hive, m_secrets);
        QString status;
        options.Load(status);
        change(options);
        options.Save(status);
    }

    // Logs in as admin, maps $/Docs and $/Sample to local folders and selects project.
    void OpenProject(const QString& project)
    {
        StartServer(Protocol::Plain);
        Server().EditRepository([this](testserver::Repository& repo) {
            for (auto& user : repo.users)
                user.passwordDays = 30;
            if (m_seed)
                m_seed(repo);
        });
        OnDialog<CDialogConnect>([&](CDialogConnect& d) {
            Control<QComboBox>(d, 1163)->setEditText(QStringLiteral("127.0.0.1"));
            Control<QComboBox>(d, 1132)->setEditText(QString::number(Port()));
            Type(d, 1167, QStringLiteral("admin"));
            Type(d, 1168, QStringLiteral("admin"));
            Click(d, 1164);
        });
        OnDialog<CDialogSelectRepository>([](CDialogSelectRepository& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::Login);
        ASSERT_TRUE(m_frame->IsLoggedIn());
        m_frame->GetSession().SetPrompter(&m_prompter);
        Cache().SetWorkingFolder(QStringLiteral("$/Docs"), Local("docs"));
        Cache().SetWorkingFolder(QStringLiteral("$/Sample"), Local("sample"));
        m_frame->GetTreeView()->SelectProjectInTree(project);
        ASSERT_EQ(Cache().GetCurrentProject(), project);
    }

    CDirectoryCache& Cache() { return m_frame->GetSession().GetDirectoryCache(); }
    QString Local(const QString& relative) const { return m_home.filePath("work/" + relative); }

    // Selects the named rows of the file list and makes the list the command target.
    void SelectRows(const QStringList& names)
    {
        m_list->Refill();
        QTreeView* view = m_list->List();
        QItemSelection selection;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (names.contains(index.data().toString()))
                selection.select(index, view->model()->index(row, view->model()->columnCount() - 1));
        }
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        m_frame->SetCommandTarget(1);
        ASSERT_EQ(m_list->SelectedNames(), names);
    }

    const testserver::RepoItem& ServerItem(const QString& path)
    {
        const testserver::RepoItem* item = nullptr;
        Server().EditRepository([&](testserver::Repository& repo) { item = repo.FindPath(path); });
        EXPECT_NE(item, nullptr) << path.toStdString();
        return *item;
    }

    QTemporaryDir m_home;
    CRegistryStore m_hive {m_home.filePath("hive"), RegistryHive::CurrentUser};
    FakeSecretStore m_secrets;
    ScriptedMessages m_messages;
    ScriptedFileDialogs m_fileDialogs;
    RecordingLauncher m_launcher;
    FakeKeyboard m_keyboard;
    RecordingHelp m_help;
    ScriptedPrompter m_prompter;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CLoginCommands> m_login;
    std::unique_ptr<CItemCommandDialogs> m_dialogs;
    std::unique_ptr<CItemCommands> m_commands;
    std::unique_ptr<CStructureCommandDialogs> m_structureDialogs;
    std::unique_ptr<CStructureCommands> m_structure;
    // Added to the sample repository before the login.
    std::function<void(testserver::Repository&)> m_seed;
    CListFormView* m_list = nullptr;
};

} // namespace structureroad
