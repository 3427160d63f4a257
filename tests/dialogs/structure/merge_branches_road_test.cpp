// Merge Branches through the real main window against the loopback server: a file shared into another
// project and branched there, both branches changed, the other branch merged into the local copy by the
// configured merge program.
#include "commands/merge_branches_command.h"
#include "dialogs/structure/branch_dialog.h"
#include "dialogs/structure/merge_branches_dialog.h"
#include "dialogs/structure/project_picker_tree.h"
#include "dialogs/structure/share_to_dialog.h"
#include "mainwindow/output_pane.h"
#include "tests/dialogs/structure/structure_road_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

namespace {

using namespace structureroad;

void Write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

class MergeBranchesRoadTest : public StructureRoadFixture
{
protected:
    // The command as the program installs it, with the real dialog.
    void SetUp() override
    {
        StructureRoadFixture::SetUp();
        m_mergeBranches
            = std::make_unique<CMergeBranchesCommand>(*m_frame, m_mergeDialog, *m_dialogs, *m_commands);
        m_mergeBranches->Install();
    }
    void TearDown() override
    {
        m_mergeBranches.reset();
        StructureRoadFixture::TearDown();
    }

    // A stand-in merge program: it records its arguments and the three inputs, one per line, and
    // writes as the result the changed line of each side, the local one first.
    void UseRecordingMergeProgram()
    {
        const QString program = m_home.filePath(QStringLiteral("merge-tool"));
        Write(program,
            QStringLiteral("#!/bin/sh\n"
                           "{ printf '%s\\n' \"$@\"; cat \"$1\" \"$2\" \"$3\"; } > '%1'\n"
                           "printf 'Docs side.\\nSample side.\\n' > \"$4\"\n")
                .arg(Record())
                .toUtf8(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetOptions([&](CClientOptions& o) {
            o.SetCompareTool(program);
            o.SetMergeThreeFileArguments(
                QStringLiteral("%BASE_FILE% %THEIRS_FILE% %YOURS_FILE% %RESULT_FILE%"));
        });
    }
    QString Record() const { return m_home.filePath(QStringLiteral("merge-record")); }

    void PickTarget(CDialogShareTo& d, const QString& project)
    {
        ASSERT_TRUE(d.findChild<CProjectPickerTree*>()->SelectPath(project));
    }

    CMergeBranchesDialogRunner m_mergeDialog;
    std::unique_ptr<CMergeBranchesCommand> m_mergeBranches;
};

TEST_F(MergeBranchesRoadTest, MergesTheOtherBranchIntoTheLocalCopyAndChecksItOut)
{
    OpenProject(QStringLiteral("$/Docs"));
    const QString guide = Local("docs/guide.txt");

    // Share the file into $/Sample: the listing there marks the shared copy branchable.
    SelectRows({QStringLiteral("guide.txt")});
    OnDialog<CDialogShareTo>([&](CDialogShareTo& d) {
        PickTarget(d, QStringLiteral("$/Sample"));
        Click(d, 1033);
    });
    m_frame->ExecuteCommand(CommandId::ShareTo);
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Sample"));
    EXPECT_EQ(Cache().GetFileByPath(QStringLiteral("$/Sample/guide.txt")).type, 2);

    // Branch it there, then change both branches on the server.
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::Branch));
    OnDialog<CDialogBranch>([](CDialogBranch& d) { Click(d, 1134); });
    m_frame->ExecuteCommand(CommandId::Branch);
    const uint64_t docsId = ServerItem(QStringLiteral("$/Docs/guide.txt")).id;
    const uint64_t sampleId = ServerItem(QStringLiteral("$/Sample/guide.txt")).id;
    ASSERT_NE(docsId, sampleId);
    Server().EditRepository([&](testserver::Repository& repo) {
        repo.CheckIn(docsId, "Docs side.\r\n", QStringLiteral("alice"));
        repo.CheckIn(sampleId, "Sample side.\r\n", QStringLiteral("alice"));
    });

    // Merge the $/Sample branch into the local copy of $/Docs/guide.txt.
    UseRecordingMergeProgram();
    m_frame->GetTreeView()->SelectProjectInTree(QStringLiteral("$/Docs"));
    SelectRows({QStringLiteral("guide.txt")});
    m_frame->UpdateCommands();
    ASSERT_TRUE(m_frame->IsCommandEnabled(CommandId::MergeBranches));
    bool accepted = false;
    OnDialog<CDialogMergeBranches>([&](CDialogMergeBranches& d) {
        auto* tree = Control<QTreeWidget>(d, 1031);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("$/Docs  1->3"));
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("$/Sample  2->3"));
        d.SelectRow(1);
        Click(d, 1303);
        accepted = d.result() == QDialog::Accepted;
        if (d.isVisible())
            d.reject(); // a failed merge leaves the dialog open
    });
    m_frame->ExecuteCommand(CommandId::MergeBranches);
    EXPECT_TRUE(accepted) << m_frame->GetOutputView()->Control()->toPlainText().toStdString();

    // The program got the base (the file when it was branched), the other branch's latest and the local
    // copy (the current branch's latest); it merged into a copy, which then replaced the local copy.
    const QStringList record = QString::fromUtf8(Read(Record())).split(QLatin1Char('\n'));
    ASSERT_GE(record.size(), 7) << record.join('|').toStdString();
    EXPECT_EQ(record[2], guide);
    EXPECT_NE(record[3], guide);
    EXPECT_FALSE(QFileInfo::exists(record[3])) << "the merged copy is removed";
    EXPECT_EQ(record.mid(4).join('\n').remove(QLatin1Char('\r')),
        QStringLiteral("Second draft.\nWith a second line.\nSample side.\nDocs side.\n"));
    EXPECT_FALSE(QFileInfo::exists(record[0])) << "the fetched base is removed";
    EXPECT_FALSE(QFileInfo::exists(record[1])) << "the fetched other branch is removed";

    // The merged text stays in place, writable, and the file is checked out to the user; the server's
    // versions are untouched until it is checked in.
    EXPECT_EQ(Read(guide), QByteArray("Docs side.\nSample side.\n"));
    EXPECT_TRUE(QFileInfo(guide).isWritable());
    Server().EditRepository([&](testserver::Repository& repo) {
        const testserver::CheckOutRecord* checkOut = repo.CheckOutOf(docsId);
        ASSERT_NE(checkOut, nullptr);
        EXPECT_EQ(checkOut->user, QStringLiteral("admin"));
        EXPECT_EQ(repo.Find(docsId)->Latest().body, QByteArray("Docs side.\r\n"));
        EXPECT_EQ(repo.Find(sampleId)->Latest().body, QByteArray("Sample side.\r\n"));
    });
    EXPECT_TRUE(m_prompter.asked.empty());
}

} // namespace
