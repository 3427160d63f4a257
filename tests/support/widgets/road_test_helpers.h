#pragma once

// What the road tests of the item commands and the commands built on them share: a prompter answering
// from a script, and a main window with the file list, the project tree and the item commands, whose
// command dialogs are skipped for the tree and the list, logged in with $/Docs and $/Sample mapped to
// local folders. Test fixtures derive from ItemRoadFixture and install the further commands they drive
// and the options they need after its SetUp; what must go before the frame goes in their TearDown.

#include "commands/item_commands.h"
#include "dialogs/items/item_command_dialogs.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "operations/operation_prompts.h"
#include "tests/support/widgets/main_frame_road_fixture.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QDir>
#include <QFile>
#include <QItemSelection>
#include <QTreeView>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace roadtest {

// Records the kinds of the questions asked and answers them in turn from answers, then with the
// default answer.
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

// The file's bytes, or nothing when it cannot be read.
inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes over the file, as the user's editor does (a read-only file is made writable).
inline void Write(const QString& path, const QByteArray& bytes)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A stand-in for the installed merge program, first on PATH for the test's life: it records that it
// ran and merges nothing.
class StandInMergeProgram
{
public:
    explicit StandInMergeProgram(const QString& folder)
        : m_folder(folder)
        , m_savedPath(qgetenv("PATH"))
    {
        QDir().mkpath(folder);
        QFile script(folder + QStringLiteral("/meld"));
        if (script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            script.write("#!/bin/sh\n: > '" + QFile::encodeName(RanMarker()) + "'\nexit 1\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(folder) + ":/usr/bin:/bin");
    }
    ~StandInMergeProgram() { qputenv("PATH", m_savedPath); }
    StandInMergeProgram(const StandInMergeProgram&) = delete;
    StandInMergeProgram& operator=(const StandInMergeProgram&) = delete;

    bool Ran() const { return QFile::exists(RanMarker()); }

private:
    QString RanMarker() const { return m_folder + QStringLiteral("/ran"); }

    QString m_folder;
    QByteArray m_savedPath;
};

class ItemRoadFixture : public MainFrameRoadFixture
{
protected:
    void SetUp() override
    {
        MainFrameRoadFixture::SetUp();
        m_list = InstallFileListView(*m_frame);
        InstallProjectTreeView(*m_frame);
        m_dialogs = std::make_unique<CItemCommandDialogs>(*m_frame);
        m_commands = std::make_unique<CItemCommands>(*m_frame, *m_dialogs);
        m_commands->Install();
        SetOptions([](CClientOptions& o) {
            o.SetTreeCommandDialogs({0, 0, 0, 0});
            o.SetListCommandDialogs({0, 0, 0, 0});
        });
    }

    // Logs in as admin with m_seed applied, maps $/Docs and $/Sample to local folders and selects
    // project; the operations' questions go to m_prompter.
    void OpenProject(const QString& project)
    {
        ASSERT_NO_FATAL_FAILURE(LogIn(m_seed));
        m_frame->GetSession().SetPrompter(&m_prompter);
        Cache().SetWorkingFolder(QStringLiteral("$/Docs"), Local("docs"));
        Cache().SetWorkingFolder(QStringLiteral("$/Sample"), Local("sample"));
        m_frame->GetTreeView()->SelectProjectInTree(project);
        ASSERT_EQ(Cache().GetCurrentProject(), project);
    }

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

    std::unique_ptr<CItemCommandDialogs> m_dialogs;
    std::unique_ptr<CItemCommands> m_commands;
    ScriptedPrompter m_prompter;
    // Added to the sample repository before the login.
    std::function<void(testserver::Repository&)> m_seed;
    CListFormView* m_list = nullptr;
};

} // namespace roadtest
