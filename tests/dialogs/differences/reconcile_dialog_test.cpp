/*
 * Checks how the reconcile dialog turns four stored option codes into combo box choices, and what
 * accepting or rejecting it does with them. The fixture opens the dialog on four rows with a fake
 * set of steps that only logs its calls, and with load and save callbacks working on one in-memory
 * options object. The tests then read the outcome back from that object, the save counter, the
 * call log and the dialog's result.
 */
#include "dialogs/differences/reconcile_dialog.h"
#include "workspace/client_options.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

class CountingSteps : public IReconcileSteps
{
public:
    QStringList calls;
    void CheckIn(const std::vector<size_t>&, int&) override { calls << QStringLiteral("check in"); }
    void Add(const std::vector<size_t>&, const std::vector<size_t>&, int&) override
    {
        calls << QStringLiteral("add");
    }
    void Get(const std::vector<size_t>&, const std::vector<size_t>&, int& status) override
    {
        calls << QStringLiteral("get");
        // Raising the flag in the middle of the sequence lets one run show both that the steps
        // before it ran and that a later one is skipped.
        status = 1;
    }
    void UndoCheckOut(const std::vector<size_t>&, int&) override { calls << QStringLiteral("undo"); }
    void DeleteFromFolder(const std::vector<size_t>&, int&) override { calls << QStringLiteral("delete"); }
};

CDiffRow Row(int32_t status, const char* users = "")
{
    CDiffRow row;
    row.status = status;
    row.record.checkOutUsers = QString::fromUtf8(users);
    return row;
}

class ReconcileDialogTest : public ::testing::Test
{
protected:
    std::unique_ptr<CReconcileDialog> Open()
    {
        m_rows.projectPath = QStringLiteral("$/P");
        // One row for each of the four choices. The third is checked out by "me" while the dialog
        // is opened for "Me", so the check-in step runs only if user names are compared without
        // regard to case.
        m_rows.serverRows = {Row(1), Row(2), Row(3, "me"), Row(0)};
        m_rows.localRows = m_rows.serverRows;
        return std::make_unique<CReconcileDialog>(
            m_rows, QStringLiteral("Me"), m_steps, [this] { return m_options; },
            [this](CClientOptions& options) {
                m_options = options;
                ++m_saves;
            },
            nullptr);
    }

    CReconcileRows m_rows;
    CountingSteps m_steps;
    CClientOptions m_options;
    int m_saves = 0;
};

TEST_F(ReconcileDialogTest, StoredCodesSelectTheirEntriesAndUnknownCodesTheFirst)
{
    struct Case
    {
        int codes[4];
        const char* texts[4];
    };
    // A code has a meaning per slot. Code 1 is Check In in the third slot but unknown in the
    // others, which fall back to Get, Add to project and Get.
    const Case cases[] = {
        {{0, 0, 0, 0}, {"Ignore", "Ignore", "Ignore", "Ignore"}},
        {{3, 2, 5, 3}, {"Get", "Delete from folder", "Undo Check Out", "Get"}},
        {{7, 3, 1, 9}, {"Get", "Add to project", "Check In", "Get"}},
        {{1, 1, 3, 1}, {"Get", "Add to project", "Get", "Get"}},
    };
    for (const Case& c : cases) {
        m_options.SetReconcileNotInWorkingFolder(c.codes[0]);
        m_options.SetReconcileNotInProject(c.codes[1]);
        m_options.SetReconcileHaveCheckedOut(c.codes[2]);
        m_options.SetReconcileNotCheckedOut(c.codes[3]);
        auto dialog = Open();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dialog->Choice(i)->currentText(), QString::fromUtf8(c.texts[i])) << c.codes[i];
    }
}

TEST_F(ReconcileDialogTest, OkSavesTheChoicesAndRunsTheStepsUntilTheStatusFlagIsSet)
{
    auto dialog = Open();
    dialog->Choice(0)->setCurrentText(QStringLiteral("Get"));
    dialog->Choice(1)->setCurrentText(QStringLiteral("Delete from folder"));
    dialog->Choice(2)->setCurrentText(QStringLiteral("Check In"));
    dialog->Choice(3)->setCurrentText(QStringLiteral("Get"));
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_saves, 1);
    EXPECT_EQ(m_options.GetReconcileNotInProject(), ReconcileCode::DeleteFromFolder);
    EXPECT_EQ(m_options.GetReconcileHaveCheckedOut(), ReconcileCode::CheckIn);
    // get sets the flag: the delete step after it does not run
    EXPECT_EQ(m_steps.calls, (QStringList {QStringLiteral("check in"), QStringLiteral("get")}));
    // The value that Get wrote into the flag comes out through Status().
    EXPECT_EQ(dialog->Status(), 1);
}

TEST_F(ReconcileDialogTest, AllIgnoredSavesZerosAndEndsAsCancel)
{
    auto dialog = Open();
    for (int i = 0; i < 4; ++i)
        dialog->Choice(i)->setCurrentText(QStringLiteral("Ignore"));
    dialog->accept();
    // With nothing to run, accept() still saves the four zeros but reports Rejected, so the caller
    // sees no completed reconcile.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_saves, 1);
    EXPECT_EQ(m_options.GetReconcileNotInWorkingFolder(), 0);
    EXPECT_EQ(m_options.GetReconcileHaveCheckedOut(), 0);
    EXPECT_TRUE(m_steps.calls.isEmpty());

    auto cancelled = Open();
    cancelled->reject();
    // The count stays at the one save made by the first dialog, so reject() stores nothing.
    EXPECT_EQ(m_saves, 1);
}

} // namespace
