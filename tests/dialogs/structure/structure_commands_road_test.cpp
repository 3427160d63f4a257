// The structure commands through the real main window and their dialogs against the loopback server:
// rename and move a file, rename a project, pin and unpin, cloak a project.
#include "commands/item_commands.h"
#include "commands/structure_commands.h"
#include "dialogs/items/view_edit_dialog.h"
#include "dialogs/kit/comment_box.h"
#include "dialogs/labels/label_dialog.h"
#include "dialogs/labels/label_show_window.h"
#include "dialogs/structure/branch_dialog.h"
#include "dialogs/structure/create_project_dialog.h"
#include "dialogs/structure/move_to_dialog.h"
#include "dialogs/structure/project_picker_tree.h"
#include "dialogs/structure/rename_dialog.h"
#include "dialogs/structure/share_to_dialog.h"
#include "dialogs/structure/structure_command_dialogs.h"
#include <QLineEdit>

#include "connection/protocol_constants.h"
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/get_dialog.h"
#include "dialogs/items/item_command_dialogs.h"
#include "foundation/message_service.h"
#include "mainwindow/file_list_pane_setup.h"
#include "mainwindow/file_list_view.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/project_tree_pane_setup.h"
#include "mainwindow/project_tree_view.h"
#include "operations/interactive_session.h"
#include "operations/operation_prompts.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/dialogs/kit/real_message_boxes.h"
#include "tests/dialogs/structure/structure_road_fixture.h"
#include "tests/server/wire_codec.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimeZone>
#include <QTreeView>

#include <sys/stat.h>

#include <deque>
#include <functional>

namespace {

using namespace structureroad;

using StructureCommandsRoadTest = StructureRoadFixture;

TEST_F(StructureCommandsRoadTest, RenameMovePinAndCloakThroughTheMainWindow)
{
    OpenProject(QStringLiteral("$/Docs"));

    // Rename a file: the dialog proposes its name; the server and the cache take the new one.
    SelectRows({QStringLiteral("guide.txt")});
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::Rename));
    OnDialog<CDialogRename>([](CDialogRename& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Rename  guide.txt"));
        Type(d, 1171, QStringLiteral(" manual.txt "));
        Click(d, 1273);
    });
    m_frame->ExecuteCommand(CommandId::Rename);
    EXPECT_EQ(Cache().FindFileByPath(QStringLiteral("$/Docs/guide.txt")), nullptr);
    EXPECT_NE(Cache().FindFileByPath(QStringLiteral("$/Docs/manual.txt")), nullptr);
    ServerItem(QStringLiteral("$/Docs/manual.txt"));

    // Pin and unpin it: the menu item follows the file's state.
    SelectRows({QStringLiteral("manual.txt")});
    m_frame->UpdateCommands();
    EXPECT_EQ(m_frame->CommandAction(CommandId::Pin)->text(), QStringLiteral("&Pin"));
    m_frame->ExecuteCommand(CommandId::Pin);
    EXPECT_EQ(Cache().GetFileByPath(QStringLiteral("$/Docs/manual.txt")).type, 1);
    SelectRows({QStringLiteral("manual.txt")});
    m_frame->UpdateCommands();
    EXPECT_EQ(m_frame->CommandAction(CommandId::Pin)->text(), QStringLiteral("Un&pin"));
    m_frame->ExecuteCommand(CommandId::Pin);
    EXPECT_NE(Cache().GetFileByPath(QStringLiteral("$/Docs/manual.txt")).type, 1);

    // Move it to $/Sample, picked in the dialog's tree.
    SelectRows({QStringLiteral("manual.txt")});
    OnDialog<CDialogMoveTo>([](CDialogMoveTo& d) {
        ASSERT_TRUE(d.findChild<CProjectPickerTree*>()->SelectPath(QStringLiteral("$/Sample")));
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::Move);
    EXPECT_EQ(Cache().FindFileByPath(QStringLiteral("$/Docs/manual.txt")), nullptr);
    ServerItem(QStringLiteral("$/Sample/manual.txt"));

    // Cloak and uncloak the project from the tree: only the cache's mark changes, the item follows.
    m_frame->SetCommandTarget(0);
    m_frame->UpdateCommands();
    EXPECT_EQ(m_frame->CommandAction(CommandId::CloakProject)->text(), QStringLiteral("&Cloak Project"));
    m_frame->ExecuteCommand(CommandId::CloakProject);
    EXPECT_EQ(Cache().GetProjectInfo(QStringLiteral("$/Docs")).cloaked, 1);
    m_frame->UpdateCommands();
    EXPECT_EQ(m_frame->CommandAction(CommandId::CloakProject)->text(), QStringLiteral("Un&cloak Project"));
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::CloakProject);
    EXPECT_EQ(Cache().GetProjectInfo(QStringLiteral("$/Docs")).cloaked, 0);

    // Rename the project from the tree: the tree follows to the new path.
    m_frame->SetCommandTarget(0);
    OnDialog<CDialogRename>([](CDialogRename& d) {
        Type(d, 1171, QStringLiteral("Papers"));
        Click(d, 1273);
    });
    m_frame->ExecuteCommand(CommandId::Rename);
    EXPECT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/Papers"));
    ServerItem(QStringLiteral("$/Papers"));
    EXPECT_TRUE(m_prompter.asked.empty());
}

// The Cloak Project command changes the tree in memory only; closing the main window writes it to
// the directory cache file, with the working folders set since.
TEST_F(StructureCommandsRoadTest, ClosingTheMainWindowSavesTheTreeChangedSinceTheLastSave)
{
    OpenProject(QStringLiteral("$/Docs"));
    const QString cacheFile = Cache().GetCacheFilePath();
    // The file as another instance of the client reads it; the reader writes nothing back.
    const auto saved = [&cacheFile](const std::function<void(CDirectoryCache&)>& read) {
        CDirectoryCache file;
        file.SetCacheFilePath(cacheFile);
        QString message;
        const bool loaded = file.LoadFromFile(message);
        file.SetCacheFilePath(QString());
        ASSERT_TRUE(loaded) << message.toStdString();
        read(file);
    };
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::CloakProject);
    ASSERT_NE(Cache().GetProjectInfo(QStringLiteral("$/Docs")).cloaked, 0);
    saved([](CDirectoryCache& file) {
        ASSERT_EQ(file.GetProjectInfo(QStringLiteral("$/Docs")).cloaked, 0) << "saved before the close";
    });

    m_frame->show();
    ASSERT_TRUE(m_frame->close());
    saved([this](CDirectoryCache& file) {
        EXPECT_NE(file.GetProjectInfo(QStringLiteral("$/Docs")).cloaked, 0);
        EXPECT_EQ(file.GetWorkingFolder(QStringLiteral("$/Docs")), Local("docs"));
        EXPECT_EQ(file.GetCurrentProject(), QStringLiteral("$/Docs"));
    });
}

TEST_F(StructureCommandsRoadTest, ShareBranchAndDeleteWithTheLocalCopyThroughTheMainWindow)
{
    OpenProject(QStringLiteral("$/Docs"));
    m_frame->SetCommandTarget(0);
    m_frame->ExecuteCommand(CommandId::GetLatestVersion);
    const QString guide = Local("docs/guide.txt");
    ASSERT_TRUE(QFileInfo::exists(guide));

    // Share the file into $/Sample, picked in the dialog's tree; then branch the shared copy there.
    SelectRows({QStringLiteral("guide.txt")});
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::ShareTo));
    OnDialog<CDialogShareTo>([](CDialogShareTo& d) {
        ASSERT_TRUE(d.findChild<CProjectPickerTree*>()->SelectPath(QStringLiteral("$/Sample")));
        Click(d, 1033);
    });
    m_frame->ExecuteCommand(CommandId::ShareTo);
    const uint64_t group = ServerItem(QStringLiteral("$/Sample/guide.txt")).shareGroup;
    EXPECT_NE(group, 0u);
    EXPECT_EQ(group, ServerItem(QStringLiteral("$/Docs/guide.txt")).shareGroup);

    // Branch is offered for files the listing marks as branchable (kind 2); the test server does not
    // mark them, so the cache record is marked here as a server would.
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Sample"));
    CCachedFileInfo record = Cache().GetFileByPath(QStringLiteral("$/Sample/guide.txt"));
    record.type = 2;
    Cache().SetFileRecordByPath(QStringLiteral("$/Sample/guide.txt"), record);
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::Branch));
    OnDialog<CDialogBranch>([](CDialogBranch& d) {
        d.findChild<CCommentBox*>()->setPlainText(QStringLiteral("own line"));
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::Branch);
    EXPECT_NE(ServerItem(QStringLiteral("$/Sample/guide.txt")).shareGroup,
        ServerItem(QStringLiteral("$/Docs/guide.txt")).shareGroup);

    // Delete the file in $/Docs with "Remove Local After Delete" on: the question is asked and Yes
    // removes the local copy.
    SetOptions([](CClientOptions& o) { o.SetRemoveLocalAfterDelete(1); });
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    SelectRows({QStringLiteral("guide.txt")});
    m_messages.answers = {MessageBoxResult::Yes};
    m_prompter.answers = {2};
    OnDialog<CDialogDelete>([](CDialogDelete& d) { Click(d, 1134); });
    m_frame->ExecuteCommand(CommandId::Delete);
    EXPECT_EQ(Cache().FindFileByPath(QStringLiteral("$/Docs/guide.txt")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(guide));
    EXPECT_EQ(m_prompter.asked, std::vector<CPromptKind>({CPromptKind::DeleteLocalFile}));

    // Delete the project from the tree: the tree moves to its parent.
    m_frame->SetCommandTarget(0);
    m_messages.answers = {MessageBoxResult::Yes};
    OnDialog<CDialogDelete>([](CDialogDelete& d) { Click(d, 1134); });
    m_frame->ExecuteCommand(CommandId::Delete);
    EXPECT_EQ(Cache().GetCurrentProject(), QStringLiteral("$/"));
    EXPECT_FALSE(Cache().ProjectExists(QStringLiteral("$/Docs")));
}

// The last question before a delete names what is at stake; No, which Enter chooses, deletes nothing.
TEST_F(StructureCommandsRoadTest, DeleteAsksItsQuestionAndNoDeletesNothing)
{
    OpenProject(QStringLiteral("$/Docs"));
    struct Case
    {
        bool destroy;
        std::deque<int> answers; // none: the box's default button
        QString question;
    };
    const Case cases[] = {
        {false, {MessageBoxResult::No}, QStringLiteral("Delete all specified items?")},
        {true, {MessageBoxResult::No},
            QStringLiteral(
                "Destroy can not be undone; information will be lost permanently! \nContinue anyway?")},
        {true, {},
            QStringLiteral(
                "Destroy can not be undone; information will be lost permanently! \nContinue anyway?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question.toStdString());
        SelectRows({QStringLiteral("guide.txt")});
        m_messages.texts.clear();
        m_messages.answers = c.answers;
        OnDialog<CDialogDelete>([&](CDialogDelete& d) {
            d.findChild<QCheckBox*>(QStringLiteral("c1040"))->setChecked(c.destroy);
            Click(d, 1134);
        });
        m_frame->ExecuteCommand(CommandId::Delete);
        EXPECT_EQ(m_messages.texts, QStringList {c.question});
        EXPECT_NE(Cache().FindFileByPath(QStringLiteral("$/Docs/guide.txt")), nullptr);
        EXPECT_EQ(ServerItem(QStringLiteral("$/Docs/guide.txt")).deletedChange, 0u);
    }
}

// The destroy question in the program's own box: Enter and Escape both answer No and nothing goes.
TEST_F(StructureCommandsRoadTest, EnterAndEscapeOnTheDestroyQuestionDeleteNothing)
{
    OpenProject(QStringLiteral("$/Docs"));
    RealMessageBoxes boxes(&m_messages);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(KeyName(key));
        SelectRows({QStringLiteral("guide.txt")});
        OnDialog<CDialogDelete>([&](CDialogDelete& d) {
            d.findChild<QCheckBox*>(QStringLiteral("c1040"))->setChecked(true);
            PressIntoNext<QMessageBox>({key});
            Click(d, 1134);
        });
        m_frame->ExecuteCommand(CommandId::Delete);
        ASSERT_NE(Cache().FindFileByPath(QStringLiteral("$/Docs/guide.txt")), nullptr);
        EXPECT_EQ(ServerItem(QStringLiteral("$/Docs/guide.txt")).deletedChange, 0u);
    }
    EXPECT_EQ(boxes.texts,
        QStringList(2,
            QStringLiteral(
                "Destroy can not be undone; information will be lost permanently! \nContinue anyway?")));
    EXPECT_EQ(boxes.answers, (std::vector<int> {MessageBoxResult::No, MessageBoxResult::No}));
}

// Delete's second question in the program's own box: however short the question, the box is as wide as
// its title bar needs to show the caption whole (in bold, as title bars draw it, beside the window's
// icon and its buttons), not cut to "Vortelian... eystead".
TEST_F(StructureCommandsRoadTest, TheDeleteQuestionsBoxIsWideEnoughForItsCaption)
{
    OpenProject(QStringLiteral("$/Docs"));
    RealMessageBoxes boxes(&m_messages);
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "delete");
        SelectRows({QStringLiteral("guide.txt")});
        QString caption;
        int width = 0;
        int needed = 0;
        OnDialog<CDialogDelete>([&](CDialogDelete& d) {
            d.findChild<QCheckBox*>(QStringLiteral("c1040"))->setChecked(destroy);
            OnDialog<QMessageBox>([&](QMessageBox& box) {
                caption = box.windowTitle();
                width = box.width();
                QFont bold = box.font();
                bold.setBold(true);
                const int button = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
                needed = QFontMetrics(bold).horizontalAdvance(caption) + 3 * button;
                box.button(QMessageBox::No)->click();
            });
            Click(d, 1134);
        });
        m_frame->ExecuteCommand(CommandId::Delete);
        EXPECT_EQ(caption, QStringLiteral("Vortelian Brimvault Keystead"));
        EXPECT_GE(width, needed);
        EXPECT_EQ(ServerItem(QStringLiteral("$/Docs/guide.txt")).deletedChange, 0u);
    }
    EXPECT_EQ(boxes.answers, (std::vector<int> {MessageBoxResult::No, MessageBoxResult::No}));
}

TEST_F(StructureCommandsRoadTest, LabelAFileAndShowItsLabelsThroughTheMainWindow)
{
    OpenProject(QStringLiteral("$/Docs"));
    SelectRows({QStringLiteral("guide.txt")});
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::Label));
    OnDialog<CDialogLabel>([](CDialogLabel& d) {
        Type(d, 1128, QStringLiteral("Release 1"));
        Click(d, 1273);
    });
    m_frame->ExecuteCommand(CommandId::Label);
    const uint64_t fileId = ServerItem(QStringLiteral("$/Docs/guide.txt")).id;
    bool labelled = false;
    Server().EditRepository([&](testserver::Repository& repo) {
        for (const testserver::LabelRecord& label : repo.labels)
            labelled = labelled || (label.name == QStringLiteral("Release 1") && label.itemId == fileId);
    });
    EXPECT_TRUE(labelled) << "the server holds the label on the file";

    SelectRows({QStringLiteral("guide.txt")});
    m_frame->ExecuteCommand(CommandId::ShowLabels);
    EXPECT_EQ(CDialogShowLabels::WindowCount(), 1u);
    CDialogShowLabels::CloseAll();
}

TEST_F(StructureCommandsRoadTest, ViewOpensAFetchedCopyWithTheProgramGivenThePathAsOneArgument)
{
    const QString name = QStringLiteral("notes \"draft\"; v2.txt");
    m_seed = [&](testserver::Repository& repo) { repo.AddFile("$/Docs/" + name, "Notes.\r\n"); };
    OpenProject(QStringLiteral("$/Docs"));
    SetOptions([](CClientOptions& o) {
        o.SetListCommandDialogs({0, 0, 0, 0});
        o.SetEditorAndViewer(QStringLiteral("/usr/bin/stand-in"));
        o.SetViewFileArguments(QStringLiteral("--view %FILE%"));
    });
    SelectRows({name});
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::ViewFile));
    m_frame->ExecuteCommand(CommandId::ViewFile);
    ASSERT_EQ(m_launcher.started.size(), 1u);
    const QStringList started = m_launcher.started.front();
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started[0], QStringLiteral("/usr/bin/stand-in"));
    EXPECT_EQ(started[1], QStringLiteral("--view"));
    EXPECT_TRUE(started[2].startsWith(m_frame->GetTempFolder()));
    EXPECT_TRUE(started[2].endsWith(QStringLiteral("/") + name));
    EXPECT_EQ(Read(started[2]), QByteArray("Notes.\r\n"));
}

// A double click of the left button at the point, as the window system delivers it.
void DoubleClickAt(QWidget* widget, QPoint at)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
             QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(
            type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

TEST_F(StructureCommandsRoadTest, DoubleClickOnAFileAsksWhenTheOptionSaysAskEvenWithoutShift)
{
    OpenProject(QStringLiteral("$/Docs"));
    m_frame->show();
    WaitFor([this] { return m_list->List()->isVisible(); });
    const auto doubleClick = [this](const QString& name) {
        m_list->Refill();
        QTreeView* view = m_list->List();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (index.data().toString() != name)
                continue;
            view->scrollTo(index);
            DoubleClickAt(view->viewport(), view->visualRect(index).center());
            return;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    };
    // "Only show this dialog when the Shift key is down" ticked, Shift up.
    SetOptions([](CClientOptions& o) {
        o.SetListCommandDialogs({0, 0, 0, 0});
        o.SetEditorAndViewer(QStringLiteral("/usr/bin/stand-in"));
        o.SetDoubleClickOnFile(ClientOption::DoubleClickAsk);
    });
    const struct
    {
        int option;
        bool asked;
        bool opened;
    } cases[] = {
        {ClientOption::DoubleClickAsk, true, false}, // the dialog is cancelled: nothing opens
        {ClientOption::DoubleClickView, false, true},
    };
    for (const auto& c : cases) {
        SetOptions([&](CClientOptions& o) { o.SetDoubleClickOnFile(c.option); });
        m_launcher.started.clear();
        bool asked = false;
        OnDialog<CDialogViewEditFile>([&](CDialogViewEditFile& d) {
            asked = true;
            EXPECT_TRUE(d.windowTitle().contains(QStringLiteral("guide.txt")));
            d.reject();
        });
        doubleClick(QStringLiteral("guide.txt"));
        WaitFor([&] { return asked == c.asked && m_launcher.started.empty() != c.opened; });
        EXPECT_EQ(asked, c.asked) << c.option;
        EXPECT_EQ(m_launcher.started.size(), c.opened ? 1u : 0u) << c.option;
    }

    // The row of a file the cache no longer holds.
    m_list->Refill();
    ASSERT_TRUE(Cache().RemoveFile(QStringLiteral("$/Docs"), QStringLiteral("guide.txt")));
    m_launcher.started.clear();
    QTreeView* view = m_list->List();
    const QModelIndex first = view->model()->index(0, 0);
    ASSERT_EQ(first.data().toString(), QStringLiteral("guide.txt"));
    DoubleClickAt(view->viewport(), view->visualRect(first).center());
    QString output;
    WaitFor([&] {
        output = m_frame->GetOutputView()->Control()->toPlainText();
        return output.contains(QStringLiteral("File or project not found."));
    });
    EXPECT_TRUE(output.contains(QStringLiteral("File or project not found.")));
    EXPECT_TRUE(m_launcher.started.empty());
}

} // namespace
