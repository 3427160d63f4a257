// The Label, Label Rename and Diff Against Item's Label dialogs against the loopback server.
#include "dialogs/labels/label_dialog.h"
#include "dialogs/labels/label_diff_dialog.h"
#include "dialogs/labels/label_helper.h"
#include "dialogs/labels/label_rename_dialog.h"
#include "tests/dialogs/labels/label_session_fixture.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

using namespace dialogdriving;

// Drives the label dialogs as a user would and checks the outcome in the server's own label
// records. The steps for a dialog are queued with OnDialog before the call that opens it, because
// that call does not return until the dialog closes. Flags captured by the steps carry the state
// seen inside the dialog out to the test body. Helpers build label targets and read labels back
// through CLabelHelper.
class LabelDialogsTest : public LabelSessionFixture
{
protected:
    // Looks the item's id up on the server, so the path must exist there. Version 0 is passed when
    // the caller names no version.
    CLabelTargetItem Target(const QString& path, uint64_t version = 0)
    {
        return LabelTargetForVersion(path, ItemId(path), version, 0, 0);
    }

    // The check on the result is not fatal, so after a failed read the caller gets whatever the
    // array holds and has to test it for being empty.
    CLabelRecordArray LabelsOf(const QString& path)
    {
        CLabelHelper helper;
        CLabelRecordArray labels;
        EXPECT_EQ(helper.GetItemLabels(path, ItemId(path), labels), 1);
        return labels;
    }

    static QPushButton* Button(QWidget& dialog, int id) { return Control<QPushButton>(dialog, id); }
};

TEST_F(LabelDialogsTest, LabelsAProjectAndFilesWithTheTrimmedNameAndThePresetComment)
{
    // Starts as the opposite of what is expected, so the test also fails if the dialog steps do
    // not run.
    bool okWhileBlank = true;
    OnDialog<CDialogLabel>([&](CDialogLabel& d) {
        Type(d, 1128, QStringLiteral("   "));
        okWhileBlank = Button(d, 1273)->isEnabled();
        // Text that the preset chosen next has to replace.
        Control<QPlainTextEdit>(d, 1157)->setPlainText(QStringLiteral("typed first"));
        auto* presets = Control<QComboBox>(d, 1525);
        ASSERT_EQ(presets->count(), 2);
        EXPECT_EQ(presets->itemText(0), QStringLiteral("Feature")); // sorted
        presets->setCurrentIndex(1);
        // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the signal
        // is sent by hand.
        emit presets->activated(1);
        Type(d, 1128, QStringLiteral("  Beta 2 "));
        Click(d, 1273);
    });
    const int labelled = LabelItems(
        {Target(QStringLiteral("$/Sample")), Target(QStringLiteral("$/Docs/guide.txt"), 1)}, nullptr);
    EXPECT_EQ(labelled, 1);
    EXPECT_FALSE(okWhileBlank);
    // The spaces around the typed name are gone. The project was passed with version 0 and is
    // recorded at 5, while the file keeps the version 1 it was passed with.
    EXPECT_EQ(ServerLabel(QStringLiteral("Beta 2")), QStringList({"$/Docs/guide.txt@1", "$/Sample@5"}));
    const CLabelRecordArray labels = LabelsOf(QStringLiteral("$/Docs/guide.txt"));
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().comment, QStringLiteral("Fixed a defect."));
}

TEST_F(LabelDialogsTest, AFailedLabellingKeepsTheDialogOpenAndCloseCancels)
{
    bool openAfterFailure = false;
    OnDialog<CDialogLabel>([&](CDialogLabel& d) {
        Type(d, 1128, QStringLiteral("Gamma"));
        // The server goes away while the dialog is already open, so the failure comes from the
        // click on the next line.
        StopServer();
        Click(d, 1273);
        openAfterFailure = d.isVisible();
        // The dialog is still open after the failure, and LabelItems returns only when it has been
        // closed.
        Click(d, 1274);
    });
    EXPECT_EQ(LabelItems({Target(QStringLiteral("$/Sample"))}, nullptr), 0);
    EXPECT_TRUE(openAfterFailure);
    // With no items the result is 0, and no dialog steps are queued for this call.
    EXPECT_EQ(LabelItems({}, nullptr), 0);
}

TEST_F(LabelDialogsTest, RenameRefusesANameAlreadyAppliedAtTheItemAndRenamesOtherwise)
{
    // Puts a second label on $/Sample, whose name the rename below will run into.
    OnDialog<CDialogLabel>([](CDialogLabel& d) {
        Type(d, 1128, QStringLiteral("Beta"));
        Click(d, 1273);
    });
    ASSERT_EQ(LabelItems({Target(QStringLiteral("$/Sample"))}, nullptr), 1);
    CLabelRecordArray labels = LabelsOf(QStringLiteral("$/Sample"));
    // Found by name, so the test does not depend on the order in which the labels are returned.
    const auto release = std::find_if(labels.begin(), labels.end(),
        [](const CLabelRecord& r) { return r.labelName == QLatin1String("Release 1.0"); });
    ASSERT_NE(release, labels.end());
    const int index = static_cast<int>(release - labels.begin());

    bool okForCaseOnly = true;
    bool openAfterDuplicate = false;
    OnDialog<CDialogLabelRename>([&](CDialogLabelRename& d) {
        // Differs from the present name in case alone, which leaves the OK button disabled.
        Type(d, 1171, QStringLiteral("RELEASE 1.0"));
        okForCaseOnly = Button(d, 1)->isEnabled();
        // Trimmed and compared without case, this equals the label Beta made above, so the click
        // brings the message and leaves the dialog open for another name.
        Type(d, 1171, QStringLiteral(" beta "));
        Click(d, 1);
        openAfterDuplicate = d.isVisible();
        Type(d, 1171, QStringLiteral("  Release 1.1 "));
        Click(d, 1);
    });
    CDialogLabelRename rename(nullptr);
    rename.SetLabel(labels, index, QStringLiteral("$/Sample"));
    EXPECT_EQ(rename.exec(), QDialog::Accepted);
    EXPECT_FALSE(okForCaseOnly);
    EXPECT_TRUE(openAfterDuplicate);
    ASSERT_EQ(m_messages.texts.size(), 1);
    EXPECT_TRUE(m_messages.texts.front().startsWith(QStringLiteral("A label with the same label name")));
    // The new name is written back into the array handed to SetLabel, so that array must live as
    // long as the dialog.
    EXPECT_EQ(labels[static_cast<size_t>(index)].labelName, QStringLiteral("Release 1.1"));
    EXPECT_EQ(ServerLabel(QStringLiteral("Release 1.1")), QStringList({"$/Sample@5"}));
    EXPECT_TRUE(ServerLabel(QStringLiteral("Release 1.0")).isEmpty());
}

TEST_F(LabelDialogsTest, RenameWithoutAValidLabelEndsCancelled)
{
    CLabelRecordArray labels(1);
    CDialogLabelRename rename(nullptr);
    // One record makes 0 the only valid index. With index 1 the dialog has to end by itself, as no
    // steps are queued to close it.
    rename.SetLabel(labels, 1, QStringLiteral("$/Sample"));
    EXPECT_EQ(rename.exec(), QDialog::Rejected);
}

TEST_F(LabelDialogsTest, DiffAgainstLabelTakesTheOneSelectedRowAndShowsInheritedLabelsAtTheirRoot)
{
    const CLabelRecordArray labels = LabelsOf(QStringLiteral("$/Sample/README.txt"));
    ASSERT_EQ(labels.size(), 1U);
    // The label read from the server is inherited from $/Sample. The copy is turned into one
    // applied to the file itself, which gives a row of each kind.
    CLabelRecordArray two = labels;
    two.push_back(labels.front());
    two.back().labelName = QStringLiteral("Second");
    two.back().ownLabel = 1;
    two.back().text = QStringLiteral("$/Sample/README.txt");

    CDialogDiffAgainstLabel dialog(QStringLiteral("$/Sample/README.txt"), two, nullptr);
    auto* list = Control<QTreeWidget>(dialog, 1320);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("$/Sample")); // inherited: where applied
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("$/Sample/README.txt"));
    // Nothing is selected yet, so there is no label to compare with.
    EXPECT_FALSE(Button(dialog, 1134)->isEnabled());
    OnDialog<CDialogDiffAgainstLabel>([&](CDialogDiffAgainstLabel& d) {
        list->setCurrentItem(list->topLevelItem(0));
        // Select the second row alone while the first keeps the focus mark.
        list->selectionModel()->select(
            list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_TRUE(Button(d, 1134)->isEnabled());
        Click(d, 1134);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The answer follows the selected row and not the current one, which was left on the first
    // label.
    EXPECT_EQ(dialog.LabelName(), QStringLiteral("Second"));
}

} // namespace
