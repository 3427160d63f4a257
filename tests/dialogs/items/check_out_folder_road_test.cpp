// A file checked out into a folder the user chose outside the working folder, through the real main
// window and dialogs against the loopback server: the copy there is what a check in from the file list
// or from the Pending Checkins pane sends and what an undo replaces, while an older copy lies in the
// working folder. A check-out folder only the server names is still refused.
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/undo_checkout_dialog.h"
#include "dialogs/pending/pending_commands.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pending_checkins_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "operations/operation_client.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/chosen_folder_copies.h"
#include "workspace/scc_cache_file.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

using namespace dialogdriving;
using namespace roadtest;

const QString kGuide = QStringLiteral("$/Docs/guide.txt");
const QByteArray kServerBody = "Second draft.\r\nWith a second line.\r\n";
const QByteArray kOldCopy = "An old copy in the working folder.\r\n";
const QByteArray kEdited = "Edited in the chosen folder.\r\n";

class CheckOutFolderRoadTest : public ItemRoadFixture
{
protected:
    void SetUp() override
    {
        ItemRoadFixture::SetUp();
        InstallPendingAndAddDialogs(*m_frame, &m_commands->Workers());
        // The Check Out and Undo Check Out dialogs show; a changed copy is undone without a question.
        SetOptions([](CClientOptions& o) {
            o.SetListCommandDialogs({0, 1, 1, 0});
            o.SetUndoCheckOutChangedFile(0);
        });
    }

    // guide.txt checked out through the Check Out dialog with its To set to a folder outside the
    // working folder, and edited there; the working folder holds an older copy.
    void CheckOutElsewhereAndEdit()
    {
        m_frame->show();
        ASSERT_NO_FATAL_FAILURE(OpenProject(QStringLiteral("$/Docs")));
        ASSERT_TRUE(QDir().mkpath(Local("docs")));
        Write(Local("docs/guide.txt"), kOldCopy);
        SelectRows({QStringLiteral("guide.txt")});
        OnDialog<CDialogCheckOut>([&](CDialogCheckOut& d) {
            Control<QLineEdit>(d, 1161)->setText(m_copy);
            Click(d, 1134);
        });
        m_frame->ExecuteCommand(CommandId::CheckOut);
        ASSERT_EQ(Read(m_copy), kServerBody);
        ASSERT_FALSE(Cache().GetFileByPath(kGuide).CheckOutUsers().isEmpty());
        Write(m_copy, kEdited);
    }

    // The Undo Check Out dialog, when it shows, does this with the local copy.
    void AnswerUndoDialog(int localCopy)
    {
        OnDialog<CDialogUndoCheckout>([localCopy](CDialogUndoCheckout& d) {
            Control<QComboBox>(d, 1415)->setCurrentIndex(localCopy);
            Click(d, 1134);
        });
    }

    CPendingCheckins& Pane()
    {
        m_frame->ShowPane(PaneId::PendingCheckins);
        WaitFor([&] { return FindPendingCheckinsPane(*m_frame) != nullptr; });
        return *FindPendingCheckinsPane(*m_frame);
    }

    // The pane refreshed from the server with its one row, name, selected.
    CPendingCheckins& PaneWithRowSelected(const QString& name)
    {
        CPendingCheckins& pane = Pane();
        pane.ExecuteCommand(CommandId::PendingRefresh);
        EXPECT_EQ(pane.List()->topLevelItemCount(), 1);
        if (pane.List()->topLevelItemCount() == 1) {
            EXPECT_EQ(pane.List()->topLevelItem(0)->text(0), name);
            pane.List()->topLevelItem(0)->setSelected(true);
        }
        return pane;
    }

    CPendingCheckins& PaneWithGuideSelected() { return PaneWithRowSelected(QStringLiteral("guide.txt")); }

    // guide.txt renamed on the server to newName, with the server's record of the check out following
    // the new name in the same folder (as a server that keeps the folder and the item does), and no
    // newer version to merge.
    void RenameOnServer(const QString& newName)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            testserver::RepoItem* item = repo.Find(repo.FindPath(kGuide)->id);
            item->name = newName;
            for (testserver::CheckOutRecord& c : repo.checkOuts)
                if (c.itemId == item->id)
                    c.localPath = Local(QStringLiteral("chosen/") + newName);
            ++repo.pendingCheckinsStamp;
        });
        m_frame->ExecuteCommand(CommandId::Refresh);
    }

    QString Output() { return m_frame->GetOutputView()->Control()->toPlainText(); }

    QByteArray ServerBody(const QString& path = kGuide) { return ServerItem(path).Latest().body; }

    bool CheckedOutOnServer(const QString& path = kGuide)
    {
        bool held = false;
        Server().EditRepository([&](testserver::Repository& repo) {
            const uint64_t id = repo.FindPath(path)->id;
            held = std::any_of(
                repo.checkOuts.begin(), repo.checkOuts.end(), [&](const auto& c) { return c.itemId == id; });
        });
        return held;
    }

    const QString m_copy = Local("chosen/guide.txt");
};

TEST_F(CheckOutFolderRoadTest, CheckInFromTheFileListSendsTheCopyInTheChosenFolder)
{
    ASSERT_NO_FATAL_FAILURE(CheckOutElsewhereAndEdit());
    SelectRows({QStringLiteral("guide.txt")});
    QString source;
    OnDialog<CDialogCheckIn>([&](CDialogCheckIn& d) {
        source = Control<QLineEdit>(d, 1160)->text();
        Control<QPlainTextEdit>(d, 1157)->setPlainText(QStringLiteral("From the chosen folder"));
        Click(d, 1134);
    });
    m_frame->ExecuteCommand(CommandId::CheckIn);
    EXPECT_EQ(source, m_copy);
    EXPECT_EQ(ServerBody(), kEdited);
    EXPECT_EQ(ServerItem(kGuide).Latest().comment, QStringLiteral("From the chosen folder"));
    EXPECT_FALSE(CheckedOutOnServer());
    EXPECT_EQ(Read(Local("docs/guide.txt")), kOldCopy);
    EXPECT_TRUE(m_prompter.asked.empty()) << "no question about another location";
}

TEST_F(CheckOutFolderRoadTest, CheckInFromThePendingCheckinsPaneSendsTheCopyInTheChosenFolder)
{
    ASSERT_NO_FATAL_FAILURE(CheckOutElsewhereAndEdit());
    CPendingCheckins& pane = PaneWithGuideSelected();
    pane.CommentBox()->setPlainText(QStringLiteral("From the pane"));
    pane.ExecuteCommand(CommandId::PendingCheckIn);
    EXPECT_EQ(ServerBody(), kEdited);
    EXPECT_FALSE(CheckedOutOnServer());
    EXPECT_EQ(Read(Local("docs/guide.txt")), kOldCopy);
    EXPECT_TRUE(m_prompter.asked.empty());
}

TEST_F(CheckOutFolderRoadTest, UndoWithReplacePutsTheServerVersionIntoTheChosenFolder)
{
    ASSERT_NO_FATAL_FAILURE(CheckOutElsewhereAndEdit());
    SelectRows({QStringLiteral("guide.txt")});
    AnswerUndoDialog(UndoLocalCopy::Replace);
    m_frame->ExecuteCommand(CommandId::UndoCheckOut);
    EXPECT_EQ(Read(m_copy), kServerBody);
    EXPECT_FALSE(CheckedOutOnServer());
    EXPECT_EQ(ServerItem(kGuide).versions.size(), 2u);
    EXPECT_EQ(Read(Local("docs/guide.txt")), kOldCopy);
}

// The server's record names a folder this client never checked the file out into: the pane's check
// in sends nothing from there and the file stays checked out.
TEST_F(CheckOutFolderRoadTest, ACheckOutFolderOnlyTheServerNamesIsRefused)
{
    const QString planted = Local("planted/guide.txt");
    ASSERT_TRUE(QDir().mkpath(Local("planted")));
    Write(planted, "Not for the server.\r\n");
    const QString machine = m_frame->GetSession().GetComputerName();
    m_seed = [&](testserver::Repository& repo) {
        const testserver::RepoItem* item = repo.FindPath(kGuide);
        testserver::CheckOutRecord record;
        record.itemId = item->id;
        record.user = QStringLiteral("admin");
        record.version = item->Latest().version;
        record.date = repo.NowTime();
        record.machine = machine;
        record.localPath = planted;
        repo.checkOuts.push_back(record);
    };
    m_frame->show();
    ASSERT_NO_FATAL_FAILURE(OpenProject(QStringLiteral("$/Docs")));
    CPendingCheckins& pane = PaneWithGuideSelected();
    pane.ExecuteCommand(CommandId::PendingCheckIn);
    EXPECT_EQ(ServerBody(), kServerBody);
    EXPECT_TRUE(CheckedOutOnServer());
    EXPECT_EQ(Read(planted), QByteArray("Not for the server.\r\n"));
}

// A copy in the chosen folder the client no longer looks after (after an undo with Delete, or a check
// out of the item again into its working folder) loses its record and its entry in that folder's
// control file. The user then puts a file of their own at its path and the server claims the check
// out there: the pane's check in sends nothing and its undo with Replace writes nothing.
class ForgottenChosenFolderCopyRoadTest : public CheckOutFolderRoadTest
{
protected:
    void ExpectTheUsersFileNotTakenForTheCopy()
    {
        const uint64_t id = ServerItem(kGuide).id;
        CChosenFolderCopies::Records records;
        QString message;
        ASSERT_TRUE(CChosenFolderCopies(CChosenFolderCopies::PathBesideCache(Cache().GetCacheFilePath()))
                        .Read(records, message))
            << message.toStdString();
        EXPECT_EQ(records.count(id), 0u) << "the record of the copy is dropped";
        CSccCacheFile control;
        control.SetFolder(Local("chosen"), false);
        control.Load(message);
        EXPECT_EQ(control.GetEntry(id).localVersion, 0u) << "so is its control-file entry";

        Write(m_copy, kPrivate);
        const QByteArray body = ServerBody();
        const QString machine = m_frame->GetSession().GetComputerName();
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.checkOuts.erase(std::remove_if(repo.checkOuts.begin(), repo.checkOuts.end(),
                                     [&](const auto& c) { return c.itemId == id; }),
                repo.checkOuts.end());
            testserver::CheckOutRecord record;
            record.itemId = id;
            record.user = QStringLiteral("admin");
            record.version = repo.Find(id)->Latest().version;
            record.date = repo.NowTime();
            record.machine = machine;
            record.localPath = m_copy;
            repo.checkOuts.push_back(record);
            ++repo.pendingCheckinsStamp;
        });
        m_frame->ExecuteCommand(CommandId::Refresh);

        PaneWithGuideSelected().ExecuteCommand(CommandId::PendingCheckIn);
        EXPECT_EQ(ServerBody(), body);
        EXPECT_TRUE(CheckedOutOnServer());
        EXPECT_EQ(Read(m_copy), kPrivate);
        AnswerUndoDialog(UndoLocalCopy::Replace);
        PaneWithGuideSelected().ExecuteCommand(CommandId::PendingUndo);
        EXPECT_TRUE(CheckedOutOnServer());
        EXPECT_EQ(Read(m_copy), kPrivate);
    }

    const QByteArray kPrivate = "The user's own file, put there later.\r\n";
};

TEST_F(ForgottenChosenFolderCopyRoadTest, AfterAnUndoWithDelete)
{
    ASSERT_NO_FATAL_FAILURE(CheckOutElsewhereAndEdit());
    SelectRows({QStringLiteral("guide.txt")});
    AnswerUndoDialog(UndoLocalCopy::Delete);
    m_frame->ExecuteCommand(CommandId::UndoCheckOut);
    ASSERT_FALSE(QFile::exists(m_copy));
    ASSERT_FALSE(CheckedOutOnServer());
    ExpectTheUsersFileNotTakenForTheCopy();
}

TEST_F(ForgottenChosenFolderCopyRoadTest, AfterACheckOutAgainIntoTheWorkingFolder)
{
    ASSERT_NO_FATAL_FAILURE(CheckOutElsewhereAndEdit());
    SelectRows({QStringLiteral("guide.txt")});
    AnswerUndoDialog(UndoLocalCopy::Leave);
    m_frame->ExecuteCommand(CommandId::UndoCheckOut);
    ASSERT_FALSE(CheckedOutOnServer());
    ASSERT_TRUE(QFile::remove(Local("docs/guide.txt")));
    SelectRows({QStringLiteral("guide.txt")});
    OnDialog<CDialogCheckOut>([](CDialogCheckOut& d) { Click(d, 1134); });
    m_frame->ExecuteCommand(CommandId::CheckOut);
    ASSERT_EQ(Read(Local("docs/guide.txt")), kServerBody);
    ASSERT_TRUE(CheckedOutOnServer());
    ExpectTheUsersFileNotTakenForTheCopy();
}

// The item checked out into the chosen folder is renamed on the server to the name of a file of the
// user's there. The chosen folder admits only the copy the check out put there: the pane's check in
// sends nothing and its undo with Replace writes nothing, each with a line naming both files.
class RenamedInChosenFolderRoadTest : public CheckOutFolderRoadTest
{
protected:
    void SetUp() override
    {
        CheckOutFolderRoadTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CheckOutElsewhereAndEdit());
        Write(m_notes, kPrivate);
        ASSERT_NO_FATAL_FAILURE(RenameOnServer(QStringLiteral("notes.txt")));
        ASSERT_NE(Cache().FindFileByPath(kNotes), nullptr) << "the cache knows the new name";
    }

    // The end of the line that refuses the user's file on a road.
    QString Refusal(const QString& outcome) const
    {
        return m_notes + QStringLiteral(" was not ") + outcome
            + QStringLiteral(": it is not the copy checked out into that folder, which is ") + m_copy
            + QStringLiteral(" (the item was renamed since)");
    }

    const QString kNotes = QStringLiteral("$/Docs/notes.txt");
    const QByteArray kPrivate = "The user's own notes.\r\n";
    const QString m_notes = Local("chosen/notes.txt");
};

TEST_F(RenamedInChosenFolderRoadTest, ThePendingCheckInSendsNotTheUsersFile)
{
    PaneWithRowSelected(QStringLiteral("notes.txt")).ExecuteCommand(CommandId::PendingCheckIn);
    EXPECT_EQ(ServerBody(kNotes), kServerBody);
    EXPECT_TRUE(CheckedOutOnServer(kNotes));
    EXPECT_TRUE(Output().contains(Refusal(QStringLiteral("checked in")))) << Output().toStdString();
    EXPECT_EQ(Read(m_notes), kPrivate);
    EXPECT_EQ(Read(m_copy), kEdited);
}

TEST_F(RenamedInChosenFolderRoadTest, ThePendingUndoWithReplaceWritesNotTheUsersFile)
{
    AnswerUndoDialog(UndoLocalCopy::Replace);
    PaneWithRowSelected(QStringLiteral("notes.txt")).ExecuteCommand(CommandId::PendingUndo);
    EXPECT_TRUE(CheckedOutOnServer(kNotes));
    EXPECT_TRUE(Output().contains(Refusal(QStringLiteral("replaced")))) << Output().toStdString();
    EXPECT_EQ(Read(m_notes), kPrivate);
    EXPECT_EQ(Read(m_copy), kEdited);
}

} // namespace
