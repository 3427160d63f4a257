// A plain check out, edit and check in through the real main window against the loopback server:
// where nobody else changed the file, every road that starts or ends it, and a copy left by an
// undo, renamed, or checked out before this client kept records of the copies' bases, checks in
// without a question and without a merge program. Where a colleague checked in meanwhile, the same
// roads merge both changes, or leave the colleague's version the newest and the user's copy as it is.
#include "dialogs/items/check_in_dialog.h"
#include "dialogs/items/check_out_dialog.h"
#include "dialogs/items/undo_checkout_dialog.h"
#include "dialogs/pending/pending_commands.h"
#include "mainwindow/check_list_ctrl.h"
#include "mainwindow/output_pane.h"
#include "mainwindow/pending_checkins_pane.h"
#include "mainwindow/pending_pane_setup.h"
#include "operations/operation_client.h"
#include "operations/progress_runner.h"
#include "resources/command_ids.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "tests/support/widgets/road_test_helpers.h"
#include "workspace/working_copy_bases.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <iterator>

namespace {

using namespace dialogdriving;
using namespace roadtest;

const QByteArray kFirst = "one\ntwo\nthree\nfour\nfive\n";
const QByteArray kEdited = "ONE\ntwo\nthree\nfour\nfive\n";
const QByteArray kColleagues = "one\ntwo\nthree\nfour\nFIVE\n";
const QByteArray kBoth = "ONE\ntwo\nthree\nfour\nFIVE\n";

// One file in a project of its own, mapped to a folder of its own.
struct CRoadFile
{
    QString project;
    QString name;
    QString local;
    QString ServerPath() const { return project + u'/' + name; }
};

class PlainCheckInRoadTest : public ItemRoadFixture
{
protected:
    void SetUp() override
    {
        ItemRoadFixture::SetUp();
        InstallPendingAndAddDialogs(*m_frame, &m_commands->Workers());
    }

public:
    // The steps of the roads below.

    // Projects $/Road1.. with one file each, made before the login.
    void OpenProjects(int count)
    {
        m_seed = [count](testserver::Repository& repo) {
            for (int n = 1; n <= count; ++n) {
                repo.AddProject(QStringLiteral("$/Road%1").arg(n));
                repo.AddFile(QStringLiteral("$/Road%1/f%1.txt").arg(n), kFirst);
            }
        };
        m_frame->show();
        ASSERT_NO_FATAL_FAILURE(OpenProject(QStringLiteral("$/Docs")));
        for (int n = 1; n <= count; ++n)
            Cache().SetWorkingFolder(
                QStringLiteral("$/Road%1").arg(n), Local(QStringLiteral("road%1").arg(n)));
    }

    CRoadFile FileOf(int n) const
    {
        return {QStringLiteral("$/Road%1").arg(n), QStringLiteral("f%1.txt").arg(n),
            Local(QStringLiteral("road%1/f%1.txt").arg(n))};
    }

    void ShowProject(const CRoadFile& file)
    {
        m_frame->GetTreeView()->SelectProjectInTree(file.project);
        ASSERT_EQ(Cache().GetCurrentProject(), file.project);
    }

    void CheckOutFromTheList(const CRoadFile& file)
    {
        ASSERT_NO_FATAL_FAILURE(ShowProject(file));
        ASSERT_NO_FATAL_FAILURE(SelectRows({file.name}));
        m_frame->ExecuteCommand(CommandId::CheckOut);
    }

    void CheckInFromTheList(const CRoadFile& file)
    {
        ASSERT_NO_FATAL_FAILURE(ShowProject(file));
        ASSERT_NO_FATAL_FAILURE(SelectRows({file.name}));
        OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::CheckIn);
    }

    void CheckInFromThePane(const CRoadFile& file)
    {
        m_frame->ShowPane(PaneId::PendingCheckins);
        WaitFor([&] { return FindPendingCheckinsPane(*m_frame) != nullptr; });
        CPendingCheckins& pane = *FindPendingCheckinsPane(*m_frame);
        pane.ExecuteCommand(CommandId::PendingRefresh);
        CCheckListCtrl& list = *pane.List();
        list.clearSelection();
        bool found = false;
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            if (list.topLevelItem(row)->text(0) == file.name) {
                list.topLevelItem(row)->setSelected(true);
                found = true;
            }
        ASSERT_TRUE(found) << file.name.toStdString();
        pane.ExecuteCommand(CommandId::PendingCheckIn);
    }

    void CheckOutTheProject(const CRoadFile& file)
    {
        ASSERT_NO_FATAL_FAILURE(ShowProject(file));
        m_frame->SetCommandTarget(0);
        m_frame->ExecuteCommand(CommandId::CheckOut);
    }

    void CheckInTheProject(const CRoadFile& file)
    {
        ASSERT_NO_FATAL_FAILURE(ShowProject(file));
        m_frame->SetCommandTarget(0);
        OnDialog<CDialogCheckIn>([](CDialogCheckIn& d) { Click(d, 1134); });
        m_frame->ExecuteCommand(CommandId::CheckIn);
    }

    // Through the Check Out dialog with its To set to a folder outside the working folder.
    void CheckOutIntoAChosenFolder(CRoadFile& file)
    {
        const QString folder = file.local.left(file.local.lastIndexOf(u'/')) + QStringLiteral("-chosen");
        ASSERT_TRUE(QDir().mkpath(folder));
        SetOptions([](CClientOptions& o) { o.SetListCommandDialogs({0, 1, 0, 0}); });
        OnDialog<CDialogCheckOut>([folder](CDialogCheckOut& d) {
            Control<QLineEdit>(d, 1161)->setText(folder);
            Click(d, 1134);
        });
        ASSERT_NO_FATAL_FAILURE(CheckOutFromTheList(file));
        SetOptions([](CClientOptions& o) { o.SetListCommandDialogs({0, 0, 0, 0}); });
        file.local = folder + u'/' + file.name;
    }

    // With "Set File Time: Check in" the copy and its control file entry carry the version's check-in
    // time, a time of the server's: without a record of the copy's base, that proves the copy that
    // version's.
    void CheckOutStampedWithTheCheckInTime(const CRoadFile& file)
    {
        SetOptions([](CClientOptions& o) { o.SetSetFileTime(ClientOption::FileTimeCheckIn); });
        ASSERT_NO_FATAL_FAILURE(CheckOutFromTheList(file));
        SetOptions([](CClientOptions& o) { o.SetSetFileTime(ClientOption::FileTimeCurrent); });
    }

    // As before this client kept a record of the copy's base.
    void DropTheBaseRecord(const CRoadFile& file)
    {
        const uint64_t id = ServerItem(file.ServerPath()).id;
        QString error;
        ASSERT_TRUE(CWorkingCopyBases(CWorkingCopyBases::PathBesideCache(Cache().GetCacheFilePath()))
                        .Change([id](CWorkingCopyBases::Records& records) { records.erase(id); }, error))
            << error.toStdString();
    }

    // The file renamed on the server by this client, and the user's copy renamed to match.
    void Rename(CRoadFile& file)
    {
        const QString newName = QStringLiteral("renamed-") + file.name;
        int cancelled = 0;
        QString message;
        ASSERT_EQ(m_frame->GetProgressRunner().RenameFile(
                      file.ServerPath(), ServerItem(file.ServerPath()).id, 1, newName, cancelled, message),
            0)
            << message.toStdString();
        const QString newLocal = file.local.left(file.local.lastIndexOf(u'/') + 1) + newName;
        ASSERT_TRUE(QFile::rename(file.local, newLocal));
        file.name = newName;
        file.local = newLocal;
    }

    // Undo Check Out with Leave, then Check Out again keeping the changed copy ("File Modified":
    // Skip).
    void UndoLeavingTheCopyAndCheckOutAgain(const CRoadFile& file)
    {
        SetOptions([](CClientOptions& o) { o.SetListCommandDialogs({0, 0, 1, 0}); });
        OnDialog<CDialogUndoCheckout>([](CDialogUndoCheckout& d) {
            Control<QComboBox>(d, 1415)->setCurrentIndex(UndoLocalCopy::Leave);
            Click(d, 1134);
        });
        ASSERT_NO_FATAL_FAILURE(ShowProject(file));
        ASSERT_NO_FATAL_FAILURE(SelectRows({file.name}));
        m_frame->ExecuteCommand(CommandId::UndoCheckOut);
        ASSERT_TRUE(CheckOutUsers(file).isEmpty());
        int action = 0;
        SetOptions([&action](CClientOptions& o) {
            o.SetListCommandDialogs({0, 0, 0, 0});
            action = o.GetFileModifiedAction();
            o.SetFileModifiedAction(ClientOption::ModifiedSkip);
        });
        ASSERT_NO_FATAL_FAILURE(CheckOutFromTheList(file));
        SetOptions([action](CClientOptions& o) { o.SetFileModifiedAction(action); });
    }

    void ColleagueChecksIn(const CRoadFile& file)
    {
        Server().EditRepository([&](testserver::Repository& repo) {
            repo.CheckIn(repo.FindPath(file.ServerPath())->id, kColleagues, QStringLiteral("alice"),
                QStringLiteral("alice's change"));
        });
    }

    QString CheckOutUsers(const CRoadFile& file)
    {
        QString users;
        Server().EditRepository([&](testserver::Repository& repo) {
            users = repo.CheckOutUsers(repo.FindPath(file.ServerPath())->id);
        });
        return users;
    }

    QString Output() { return m_frame->GetOutputView()->Control()->toPlainText(); }
};

using Step = std::function<void(PlainCheckInRoadTest&, CRoadFile&)>;

struct CRoad
{
    const char* name;
    Step checkOut;
    Step afterEdit; // what happens to the edited copy before the check in
    Step checkIn;
};

TEST_F(PlainCheckInRoadTest, ACheckInAfterNobodyElseChangedTheFileAsksNothingAndEveryOtherMerges)
{
    const Step fromList = [](PlainCheckInRoadTest& t, CRoadFile& f) { t.CheckOutFromTheList(f); };
    const Step inFromList = [](PlainCheckInRoadTest& t, CRoadFile& f) { t.CheckInFromTheList(f); };
    const Step nothing = [](PlainCheckInRoadTest&, CRoadFile&) {};
    const CRoad roads[] = {
        {"file list", fromList, nothing, inFromList},
        {"Pending Checkins", fromList, nothing,
            [](PlainCheckInRoadTest& t, CRoadFile& f) { t.CheckInFromThePane(f); }},
        {"project", [](PlainCheckInRoadTest& t, CRoadFile& f) { t.CheckOutTheProject(f); }, nothing,
            [](PlainCheckInRoadTest& t, CRoadFile& f) { t.CheckInTheProject(f); }},
        {"chosen folder", [](PlainCheckInRoadTest& t, CRoadFile& f) { t.CheckOutIntoAChosenFolder(f); },
            nothing, inFromList},
        {"checked out before records were kept",
            [](PlainCheckInRoadTest& t, CRoadFile& f) { t.CheckOutStampedWithTheCheckInTime(f); },
            [](PlainCheckInRoadTest& t, CRoadFile& f) { t.DropTheBaseRecord(f); }, inFromList},
        {"checked out before records were kept, stamped when written", fromList,
            [](PlainCheckInRoadTest& t, CRoadFile& f) { t.DropTheBaseRecord(f); }, inFromList},
        {"renamed while checked out", fromList, [](PlainCheckInRoadTest& t, CRoadFile& f) { t.Rename(f); },
            inFromList},
        {"undo leaving the copy, checked out again keeping it", fromList,
            [](PlainCheckInRoadTest& t, CRoadFile& f) { t.UndoLeavingTheCopyAndCheckOutAgain(f); },
            inFromList},
    };
    const int count = static_cast<int>(std::size(roads));
    ASSERT_NO_FATAL_FAILURE(OpenProjects(2 * count));
    const StandInMergeProgram program(m_home.filePath(QStringLiteral("bin")));
    int n = 0;
    for (const bool colleague : {false, true}) {
        for (const CRoad& road : roads) {
            SCOPED_TRACE(std::string(road.name) + (colleague ? ", a colleague checked in" : ""));
            CRoadFile file = FileOf(++n);
            m_prompter.asked.clear();
            ASSERT_NO_FATAL_FAILURE(road.checkOut(*this, file));
            ASSERT_EQ(Read(file.local), kFirst) << Output().toStdString();
            ASSERT_NO_FATAL_FAILURE(Write(file.local, kEdited));
            if (colleague)
                ColleagueChecksIn(file);
            ASSERT_NO_FATAL_FAILURE(road.afterEdit(*this, file));
            ASSERT_NO_FATAL_FAILURE(road.checkIn(*this, file));

            const QByteArray newest = ServerItem(file.ServerPath()).Latest().body;
            if (!colleague) {
                EXPECT_EQ(newest, kEdited) << Output().toStdString();
                EXPECT_TRUE(m_prompter.asked.empty());
                EXPECT_FALSE(program.Ran());
                EXPECT_TRUE(CheckOutUsers(file).isEmpty());
            } else if (newest == kBoth) {
                EXPECT_EQ(Read(file.local), kBoth);
            } else {
                // Not merged here: the colleague's version stays the newest, the user's copy as it is.
                EXPECT_EQ(newest, kColleagues) << Output().toStdString();
                EXPECT_FALSE(CheckOutUsers(file).isEmpty());
                EXPECT_EQ(Read(file.local), kEdited);
            }
        }
    }
}

} // namespace
