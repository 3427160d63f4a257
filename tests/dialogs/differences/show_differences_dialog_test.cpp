/*
 * Drives the Show Differences dialog without a server, a compare tool or real file boxes. The
 * fixture builds an environment of callbacks around a recording runner, an in-memory directory
 * cache, scripted messages and an options object, and the tests add the pickers they need.
 * Accepting the dialog leads either to a runner call in file mode or to a project difference setup
 * in project mode, and both are recorded for comparison. Other tests cover the browse, pick and
 * help controls, and two free functions are checked directly: the local file box filters and the
 * reading of version text.
 */
#include "dialogs/differences/project_difference_window.h"
#include "dialogs/differences/show_differences_dialog.h"
#include "tests/dialogs/kit/dialog_driving.h"
#include "workspace/client_options.h"
#include "workspace/directory_cache.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <QAction>

#include <gtest/gtest.h>

namespace {

// Writes every call as one line of text, so that a test checks the kind of comparison and its
// arguments with a single string. In these lines "#" comes before an item id, "@" before a version
// and "known" before the idsKnown flag.
class RecordingDiffRunner : public IShowDifferencesRunner
{
public:
    QStringList calls;
    CLabelRecordArray labels;
    int labelsResult = 0;

    int CompareLocalItems(
        const QString& a, const QString& b, const QString& program, int files, QString&) override
    {
        // The three strings are substituted in one arg() call, so a percent sign and digit within
        // a path are not taken for a placeholder. The number then fills the remaining %4.
        calls << QStringLiteral("local %1 %2 %3 %4").arg(a, b, program).arg(files);
        return 0;
    }
    int CompareWithServerVersion(const QString& local, const QString& server, uint64_t id, uint64_t version,
        int idsKnown, const QString& program, int files, int, int, int, int, int&, int&, int&,
        QString&) override
    {
        calls << QStringLiteral("server-local %1 %2 #%3 @%4 known%5 %6 %7")
                     .arg(local, server)
                     .arg(id)
                     .arg(version)
                     .arg(idsKnown)
                     .arg(program)
                     .arg(files);
        return 0;
    }
    int CompareServerVersions(const QString& a, uint64_t idA, uint64_t vA, const QString& b, uint64_t idB,
        uint64_t vB, int idsKnown, const QString&, int, int, int, int, int& settled, int& identical, int&,
        QString&) override
    {
        calls << QStringLiteral("servers %1#%2@%3 %4#%5@%6 known%7")
                     .arg(a)
                     .arg(idA)
                     .arg(vA)
                     .arg(b)
                     .arg(idB)
                     .arg(vB)
                     .arg(idsKnown);
        // Reports the comparison as settled and identical straight away, which is what makes the
        // dialog show its "The files are identical." message.
        settled = 1;
        identical = 1;
        return 0;
    }
    int GetItemLabels(const QString& path, uint64_t, int, CLabelRecordArray& out, int&, QString&) override
    {
        calls << QStringLiteral("labels %1").arg(path);
        // The list is handed out even when labelsResult is not zero, so a test of a failed query
        // shows that the result code counts and not an empty list.
        out = labels;
        return labelsResult;
    }
};

CLabelRecord Label(const char* name, uint64_t id, uint64_t version)
{
    CLabelRecord label;
    label.labelName = QString::fromUtf8(name);
    label.labelId = id;
    label.value1 = version;
    // Derived from the id, so that a test can tell which field a value came from: label 7 carries
    // 70, which turns up as labelProjectId in project mode.
    label.value2 = id * 10;
    return label;
}

class ShowDifferencesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The message service is global state and points into this fixture, so TearDown() has to
        // clear it before m_messages is destroyed.
        SetMessageService(&m_messages);
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        CCachedFileInfo file;
        file.name = QStringLiteral("a.txt");
        // a.txt is the one file in the cache. Comparisons of "$/P/a.txt" therefore show "#31
        // known1", while "$/P/x.txt" is not found and shows "#0 known0".
        file.itemId = 31;
        m_cache.SetFileRecord(QStringLiteral("$/P"), file.name, file);
        m_options.SetCompareTool(QStringLiteral("/opt/compare"));
    }
    void TearDown() override { SetMessageService(nullptr); }

    // The callbacks read the fixture's members at the time they are called, so a test changes
    // m_options, m_tool or the runner's labels before it runs the dialog. The pickers, choosers
    // and help callback are left unset here; a test that needs one sets it on its own copy.
    CShowDifferencesEnvironment Environment()
    {
        CShowDifferencesEnvironment environment;
        environment.runner = &m_runner;
        environment.cache = [this] { return &m_cache; };
        environment.loadOptions = [this] { return m_options; };
        // The compare tool is the only file that exists. Clearing m_tool makes the configured tool
        // a missing one.
        environment.fileExists = [this](const QString& path) { return path == m_tool; };
        environment.writeOutput
            = [this](const QString& text, int kind) { m_output << QString::number(kind) + text; };
        // Stores a copy of the setup, because the tests look at it after the dialog has been
        // destroyed.
        environment.openProjectDifference
            = [this](CProjectDifferenceSetup& setup, QWidget*) { m_opened.push_back(setup); };
        return environment;
    }

    // Returns false in two cases: OK was disabled, or accept() ran and left the dialog open. The
    // button has to be asked first, since calling accept() directly goes past its disabled state.
    bool Run(const CShowDifferencesRequest& request)
    {
        CShowDifferencesDialog dialog(request, Environment(), nullptr);
        if (!dialog.OkButton()->isEnabled())
            return false;
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    }

    dialogdriving::ScriptedMessages m_messages;
    CDirectoryCache m_cache;
    CClientOptions m_options;
    QString m_tool = QStringLiteral("/opt/compare");
    RecordingDiffRunner m_runner;
    QStringList m_output;
    std::vector<CProjectDifferenceSetup> m_opened;
};

TEST_F(ShowDifferencesDialogTest, FileModeStartsTheComparisonTheTwoSidesCallFor)
{
    namespace T = DiffSideText;
    struct Case
    {
        CShowDifferencesRequest request;
        const char* call;
    };
    // The second case is given with padding and with the server side first. The path is trimmed,
    // "12abc" is read as version 12, and the local file still becomes the first argument. In the
    // last case "none" has no digits and gives version 0, and one id missing from the cache is
    // enough for known0.
    const Case cases[] = {
        {{true, "/w/a.txt", T::Latest, "", "/w/b.txt", T::Latest, ""},
            "local /w/a.txt /w/b.txt /opt/compare 1"},
        {{true, " $/P/a.txt ", T::Version, "12abc", "/w/a.txt", T::Latest, ""},
            "server-local /w/a.txt $/P/a.txt #31 @12 known1 /opt/compare 1"},
        {{true, "/w/a.txt", T::Latest, "", "$/P/x.txt", T::Version, "18446744073709551615"},
            "server-local /w/a.txt $/P/x.txt #0 @18446744073709551615 known0 /opt/compare 1"},
        {{true, "$/P/a.txt", T::Version, "none", "$/P/x.txt", T::Latest, ""},
            "servers $/P/a.txt#31@0 $/P/x.txt#0@0 known0"},
    };
    for (const Case& c : cases) {
        m_runner.calls.clear();
        EXPECT_TRUE(Run(c.request)) << c.call;
        EXPECT_EQ(m_runner.calls, QStringList {QString::fromUtf8(c.call)});
    }
    // One message for four comparisons: the runner reports identical files only when two server
    // versions are compared.
    EXPECT_EQ(m_messages.texts, QStringList {QStringLiteral("The files are identical.")});
}

TEST_F(ShowDifferencesDialogTest, LabelsAreFoundByNameWithoutRegardToCase)
{
    // Two labels differ only in case. The first match in the list wins, so "release" resolves to
    // RELEASE with version 9, although an exact match with version 11 follows.
    m_runner.labels = {Label("Beta", 1, 4), Label("RELEASE", 2, 9), Label("release", 3, 11)};
    EXPECT_TRUE(
        Run({true, "$/P/a.txt", DiffSideText::Label, "release", "/w/a.txt", DiffSideText::Latest, ""}));
    EXPECT_EQ(m_runner.calls.last(),
        QStringLiteral("server-local /w/a.txt $/P/a.txt #31 @9 known1 /opt/compare 1"));

    m_runner.calls.clear();
    EXPECT_FALSE(
        Run({true, "$/P/a.txt", DiffSideText::Label, "gamma", "/w/a.txt", DiffSideText::Latest, ""}));
    // The label query is the only call, so no comparison is started once the name is not found.
    EXPECT_EQ(m_runner.calls, QStringList {QStringLiteral("labels $/P/a.txt")});
    EXPECT_EQ(m_messages.texts.last(), QStringLiteral("Cannot find label \"gamma\" on item \"$/P/a.txt\"."));
}

TEST_F(ShowDifferencesDialogTest, TheDialogStaysOpenForAMissingToolOrABadPath)
{
    m_tool.clear();
    EXPECT_FALSE(Run({true, "/w/a.txt", DiffSideText::Latest, "", "/w/b.txt", DiffSideText::Latest, ""}));
    // The leading 0 is the output kind, which writeOutput puts in front of the text.
    EXPECT_EQ(m_output, QStringList {QStringLiteral("0Diff tool does not exist.")});
    // The tool is still missing at this point, yet the invalid path is reported to the user.
    EXPECT_FALSE(Run({true, "$/P/a|b.txt", DiffSideText::Latest, "", "/w/b.txt", DiffSideText::Latest, ""}));
    EXPECT_TRUE(m_messages.texts.last().startsWith(QStringLiteral("The source path is invalid: ")));
    EXPECT_TRUE(m_runner.calls.isEmpty());

    // a version side without its text cannot be confirmed; a local side has no type
    CShowDifferencesDialog dialog(
        {true, "$/P/a.txt", DiffSideText::Version, "", "/w/a.txt", DiffSideText::Version, ""}, Environment(),
        nullptr);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.TargetType()->isEnabled());
    // The request asked for Version on this side, but the path is local, so the type falls back to
    // Latest.
    EXPECT_EQ(dialog.TargetType()->currentText(), DiffSideText::Latest);
    dialog.SourceVersion()->setText(QStringLiteral("3"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

TEST_F(ShowDifferencesDialogTest, OpensWideEnoughToShowBothPaths)
{
    const QString local = QStringLiteral("/home/alice/work/keystead/sample/src/include/deeply/nested/util.h");
    CShowDifferencesDialog dialog({true, "$/Sample/src/include/deeply/nested/util.h", DiffSideText::Latest,
                                      "", local, DiffSideText::Latest, ""},
        Environment(), nullptr);
    // The fields get their laid-out width when the window is shown, so measuring before this call
    // would say nothing about what the user sees.
    dialog.show();
    for (QLineEdit* path : {dialog.SourcePath(), dialog.TargetPath()})
        EXPECT_GE(path->width(), path->fontMetrics().horizontalAdvance(path->text()))
            << path->text().toStdString();
}

TEST_F(ShowDifferencesDialogTest, ProjectModePutsTheServerProjectOnTheCompareSide)
{
    m_options.SetShowFilesSameInBothPlaces(0);
    EXPECT_TRUE(Run({false, "/w/p", DiffSideText::Latest, "", "$/P", DiffSideText::Version, "5"}));
    ASSERT_EQ(m_opened.size(), 1u);
    // The server project was given as the target and the folder as the source. The two are
    // exchanged, so the server project ends up as the compare side.
    EXPECT_EQ(m_opened[0].compareSide.path, QStringLiteral("$/P"));
    EXPECT_EQ(m_opened[0].compareSide.kind, CompareSideServerProject);
    EXPECT_EQ(m_opened[0].compareSide.version, 5u);
    EXPECT_EQ(m_opened[0].toSide.path, QStringLiteral("/w/p"));
    EXPECT_FALSE(m_opened[0].sameInBoth);

    m_runner.labels = {Label("Beta", 7, 4)};
    EXPECT_TRUE(Run({false, "/w/p", DiffSideText::Latest, "", "$/P", DiffSideText::Label, "beta"}));
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[1].compareSide.kind, CompareSideLocalFolder); // a label side is not exchanged
    EXPECT_EQ(m_opened[1].toSide.kind, CompareSideServerLabel);
    EXPECT_EQ(m_opened[1].toSide.labelId, 7u);
    EXPECT_EQ(m_opened[1].toSide.labelProjectId, 70u);
    // The text is kept as it was typed, although the lookup matched the label "Beta".
    EXPECT_EQ(m_opened[1].toLabel, QStringLiteral("beta"));
}

TEST_F(ShowDifferencesDialogTest, ServerPathOfEitherSideComesFromTheRepositoryChooser)
{
    for (const bool fileMode : {true, false}) {
        QStringList asked;
        CShowDifferencesEnvironment environment = Environment();
        environment.chooseServerPath = [&](bool askFile, QWidget*) {
            asked << QStringLiteral("file %1").arg(askFile);
            // The first request returns a path and the second an empty string, which stands for a
            // cancelled chooser.
            return asked.size() == 1 ? QStringLiteral("$/Chosen") : QString(); // then cancelled
        };
        CShowDifferencesDialog dialog(
            {fileMode, "/w/a", DiffSideText::Latest, "", "/w/b", DiffSideText::Latest, ""}, environment,
            nullptr);
        // Both sides have an action with this same text, so they are told apart by position: index
        // 0 is the source and index 1 the target.
        const QList<QAction*> picks = [&] {
            QList<QAction*> found;
            for (QAction* action : dialog.findChildren<QAction*>())
                if (action->text() == QStringLiteral("&Server Path..."))
                    found << action;
            return found;
        }();
        ASSERT_EQ(picks.size(), 2);
        // The target goes first so that it receives the path, and the cancelled second request
        // falls on the source.
        picks[1]->trigger();
        picks[0]->trigger();
        EXPECT_EQ(asked,
            QStringList({QStringLiteral("file %1").arg(fileMode), QStringLiteral("file %1").arg(fileMode)}));
        // the chosen path lands on its own side and enables that side's type list; a cancel changes nothing
        EXPECT_EQ(dialog.SourcePath()->text(), QStringLiteral("/w/a"));
        EXPECT_EQ(dialog.TargetPath()->text(), QStringLiteral("$/Chosen"));
        EXPECT_TRUE(dialog.TargetType()->isEnabled());
    }
}

TEST_F(ShowDifferencesDialogTest, TheVersionButtonFillsTheVersionFromTheBrowser)
{
    QStringList asked;
    CShowDifferencesEnvironment environment = Environment();
    environment.pickVersion = [&](const QString& path, bool fileMode, QWidget*) {
        asked << QStringLiteral("%1 %2").arg(path).arg(fileMode);
        return QStringLiteral("17");
    };
    CShowDifferencesDialog dialog(
        {true, "$/P/a.c", DiffSideText::Version, "3", "$/P/a.c", DiffSideText::Label, "x"}, environment,
        nullptr);
    EXPECT_TRUE(dialog.PickButton(0)->isEnabled());
    EXPECT_FALSE(dialog.PickButton(1)->isEnabled()); // no label picker given
    dialog.PickButton(0)->click();
    EXPECT_EQ(asked, QStringList {QStringLiteral("$/P/a.c 1")});
    EXPECT_EQ(dialog.SourceVersion()->text(), QStringLiteral("17"));
    dialog.TargetType()->setCurrentIndex(0);
    // isHidden() is used because the dialog is never shown: isVisible() would be false for its
    // children whatever their own state.
    EXPECT_TRUE(dialog.PickButton(1)->isHidden());
    dialog.TargetPath()->setText(QStringLiteral("/w/a.c"));
    EXPECT_FALSE(dialog.PickButton(1)->isEnabled());
}

TEST_F(ShowDifferencesDialogTest, HelpAndF1OpenTheHelpTopicAndLeaveTheDialogOpen)
{
    int helpShown = 0;
    CShowDifferencesEnvironment environment = Environment();
    environment.showHelp = [&] { ++helpShown; };
    CShowDifferencesDialog dialog(
        {true, "$/P/a.c", DiffSideText::Latest, "", "/w/a.c", DiffSideText::Version, ""}, environment,
        nullptr);
    dialog.show();
    dialog.HelpButton()->click();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent() delivers the key before it returns and needs no focus, so the counter can be
    // read at once. The expected 2 is one button click plus one key press.
    QApplication::sendEvent(&dialog, &f1);
    EXPECT_EQ(helpShown, 2);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ShowDifferencesDialogTest, TheLabelButtonPicksAmongTheItemsLabelsOnceBothPathsPassTheCheck)
{
    m_runner.labels = {Label("Beta", 1, 4), Label("Gamma", 2, 9)};
    QStringList shown;
    CShowDifferencesEnvironment environment = Environment();
    environment.pickLabel = [&](const QString& path, const CLabelRecordArray& labels, QWidget*) {
        shown << QStringLiteral("%1 %2").arg(path).arg(labels.size());
        return labels.back().labelName;
    };
    CShowDifferencesDialog dialog(
        {true, "$/P/a.txt", DiffSideText::Label, "", "$/P/b|c.txt", DiffSideText::Latest, ""}, environment,
        nullptr);
    // The button is usable while the label text is still empty, since filling that text is its
    // purpose.
    ASSERT_TRUE(dialog.PickButton(0)->isEnabled());

    // an invalid target path stops the pick before the server is asked
    dialog.PickButton(0)->click();
    EXPECT_TRUE(m_messages.texts.last().startsWith(QStringLiteral("The target path is invalid: ")));
    EXPECT_TRUE(m_runner.calls.isEmpty());
    EXPECT_TRUE(shown.isEmpty());

    dialog.TargetPath()->setText(QStringLiteral("/w/a.txt"));
    dialog.PickButton(0)->click();
    EXPECT_EQ(m_runner.calls, QStringList {QStringLiteral("labels $/P/a.txt")});
    EXPECT_EQ(shown, QStringList {QStringLiteral("$/P/a.txt 2")});
    // The picker returns the last label, so "Gamma" shows that its answer is used and not simply
    // the first label found.
    EXPECT_EQ(dialog.SourceVersion()->text(), QStringLiteral("Gamma"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // a failed label query shows neither the picker nor a message of the dialog's own
    const qsizetype messages = m_messages.texts.size();
    // The runner still hands out two labels, so only the non-zero result can keep the picker from
    // opening.
    m_runner.labelsResult = 5;
    dialog.PickButton(0)->click();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(m_messages.texts.size(), messages);
    EXPECT_EQ(dialog.SourceVersion()->text(), QStringLiteral("Gamma"));
}

TEST(ShowDifferencesLocalFileBox, OffersTheCurrentExtensionFirstThenAllFiles)
{
    // The extension is what follows the last dot of the file name, so the dot in the folder
    // "src.v2" does not count and a trailing dot gives none. The description is in upper case
    // while the pattern keeps the spelling of the path, as in "GZ Files(*.Gz)".
    const struct
    {
        const char* path;
        QStringList filters;
    } cases[] = {
        {"$/P/notes.txt", {QStringLiteral("TXT Files(*.txt)"), QStringLiteral("All Files(*.*)")}},
        {"/w/src.v2/archive.tar.Gz", {QStringLiteral("GZ Files(*.Gz)"), QStringLiteral("All Files(*.*)")}},
        {"/w/src.v2/Makefile", {QStringLiteral("All Files(*.*)")}},
        {"/w/trailing.", {QStringLiteral("All Files(*.*)")}},
        {"", {QStringLiteral("All Files(*.*)")}},
    };
    for (const auto& c : cases) {
        const CLocalFileBox box = LocalFileBoxFor(QString::fromUtf8(c.path));
        EXPECT_EQ(box.filters, c.filters) << c.path;
        EXPECT_EQ(box.defaultSuffix, QStringLiteral("exe"));
    }
}

TEST_F(ShowDifferencesDialogTest, LocalPathOpensTheFileBoxInFileModeAndTheFolderBoxInProjectMode)
{
    for (const bool fileMode : {true, false}) {
        QStringList asked;
        CShowDifferencesEnvironment environment = Environment();
        environment.chooseLocalFile = [&](const CLocalFileBox& box, QWidget*) {
            asked << box.filters.join(u'|');
            return QStringLiteral("/w/chosen.c");
        };
        environment.chooseLocalFolder = [&](const QString& start, QWidget*) {
            // The folder box receives the current path as its starting point, even when that path
            // looks like a file.
            asked << QStringLiteral("folder ") + start;
            return QStringLiteral("/w/chosen");
        };
        CShowDifferencesDialog dialog(
            {fileMode, "/w/a.h", DiffSideText::Latest, "", "$/P/b", DiffSideText::Version, "3"}, environment,
            nullptr);
        QList<QAction*> picks;
        for (QAction* action : dialog.findChildren<QAction*>())
            if (action->text() == QStringLiteral("&Local Path..."))
                picks << action;
        ASSERT_EQ(picks.size(), 2);
        picks[0]->trigger();
        // Exactly one box was asked, so each mode leaves the other mode's chooser alone.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.front(),
            fileMode ? QStringLiteral("H Files(*.h)|All Files(*.*)") : QStringLiteral("folder /w/a.h"));
        EXPECT_EQ(dialog.SourcePath()->text(),
            fileMode ? QStringLiteral("/w/chosen.c") : QStringLiteral("/w/chosen"));
    }
}

TEST(ShowDifferencesVersionText, ReadsTheLeadingDigitsAsUnsigned64Bit)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    // 4294967297 is 2^32 + 1 and would come out as 1 in 32 bits. The largest 64-bit value is kept,
    // and one more gives 0 instead of being clamped. A minus sign is no digit, so "-3" gives 0 and
    // does not wrap to a huge number.
    EXPECT_EQ(ParseVersionText(QStringLiteral("  12abc")), 12u);
    EXPECT_EQ(ParseVersionText(QStringLiteral("4294967297")), 4294967297u);
    EXPECT_EQ(ParseVersionText(QStringLiteral("18446744073709551615")), ~uint64_t {0});
    EXPECT_EQ(ParseVersionText(QStringLiteral("18446744073709551616")), 0u);
    EXPECT_EQ(ParseVersionText(QStringLiteral("abc")), 0u);
    EXPECT_EQ(ParseVersionText(QStringLiteral("-3")), 0u);
}

} // namespace
