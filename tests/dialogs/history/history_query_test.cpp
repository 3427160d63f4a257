/*
 * Checks how answers from the history options sheet become a query, with no server involved. The
 * plain tests merge hand-built answers into the remembered query, run a query against recording
 * requests and split a typed list. The fixture tests drive the real sheet through its tabs and
 * control numbers, then read the result back with Answers(). Both halves meet in the shown flags:
 * opening a page through its tab sets its flag, and a later merge goes by these flags when it
 * decides what to take.
 */
#include "dialogs/history/history_options_sheet.h"
#include "dialogs/history/history_query.h"
#include "dialogs/history/history_query_pages.h"

#include "foundation/message_service.h"
#include "tests/dialogs/history/history_test_support.h"
#include "tests/dialogs/kit/dialog_driving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

namespace {

using namespace historytest;
using namespace dialogdriving;

// Gives a value to the fields of several pages at once, so a test can see which of them a merge
// takes. No shown flag is set here; a case that wants a page to count as opened sets the flag
// itself.
CHistorySheetAnswers Answers(int actionsMode, int mask)
{
    CHistorySheetAnswers a;
    a.query.users = QStringList {"bob"};
    a.query.actionMask = mask;
    a.actionsMode = actionsMode;
    a.commentsMode = 2;
    a.query.nonEmptyCommentsOnly = 0;
    a.query.commentSearchText = "fix";
    a.query.sortKeys = {{CHistorySortKey::User, 1}};
    a.dateMode = 3;
    a.query.from = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    a.query.to = QDateTime(QDate(2024, 2, 1), QTime(23, 59, 59));
    a.fileNameMode = 1;
    a.query.extensions = QStringList {"c"};
    return a;
}

TEST(RememberedHistoryQuery, TheFirstQueryTakesEveryAnswerLaterOnesOnlyThoseOfShownPages)
{
    CRememberedHistoryQuery remembered;
    remembered.Merge(Answers(1, 0x9));
    // The first merge took pages whose shown flags were unset and then cleared firstQuery, so from
    // here on the flags decide.
    EXPECT_EQ(remembered.firstQuery, 0);
    EXPECT_EQ(remembered.users, QStringList {"bob"});
    EXPECT_EQ(remembered.actionMask, 0x9);
    EXPECT_EQ(remembered.commentText, "fix");
    EXPECT_EQ(remembered.dateMode, 3);
    EXPECT_EQ(remembered.extensions, QStringList {"c"});
    ASSERT_EQ(remembered.sortKeys.size(), 1u);

    // A later query whose pages were not opened keeps everything but the actions mode.
    CHistorySheetAnswers later = Answers(1, 0x1);
    // Users, mask and start date all differ from the first query, so taking any of them from an
    // unopened page would show in the checks below.
    later.query.users = {};
    later.query.from = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    remembered.Merge(later);
    EXPECT_EQ(remembered.users, QStringList {"bob"});
    EXPECT_EQ(remembered.actionMask, 0x9) << "selected actions keep the previous mask";
    EXPECT_EQ(remembered.from.date(), QDate(2024, 1, 1));

    struct Case
    {
        int actionsMode;
        bool actionsShown;
        int commentsMode;
        int expectedMask;
        int expectedKind;
        QString expectedText;
    };
    // One remembered query runs through all rows, so their order matters. The first row replaces
    // mask 0x9 with 0xE49FF although the Actions page is not shown, the second brings in 0x4000
    // from a shown page, and the third expects 0x4000 to be there still.
    const Case cases[] = {
        {0, false, 0, 0xE49FF, 0, ""}, // all actions, always
        {1, true, 1, 0x4000, 1, ""},
        {1, false, 2, 0x4000, 0, "fix"},
    };
    for (const Case& c : cases) {
        CHistorySheetAnswers a = Answers(c.actionsMode, 0x4000);
        a.actionsShown = c.actionsShown;
        a.commentsShown = true;
        // The answers carry the text "fix" in each row, but it survives only in mode 2. Mode 1
        // gives kind 1 with an empty text, mode 0 gives kind 0 with an empty text.
        a.commentsMode = c.commentsMode;
        remembered.Merge(a);
        EXPECT_EQ(remembered.actionMask, c.expectedMask);
        EXPECT_EQ(remembered.commentKind, c.expectedKind);
        EXPECT_EQ(remembered.commentText, c.expectedText);
    }
}

TEST(RememberedHistoryQuery, RunningAQueryPicksTheRequestOfItsKindAndSortsByItem)
{
    RecordingRequests requests;
    // Version 1 comes first, so a descending sort by version has to swap the two entries.
    requests.history = {Entry("$/A/a.c", 2, 1, 8), Entry("$/A/b.c", 3, 5, 8)};
    CHistoryExplorerQuery query;
    query.itemPath = "$/A";
    query.sortKeys = {{CHistorySortKey::Version, 0}};
    CHistoryEntryArray entries;
    for (auto kind :
        {CHistoryExplorerQuery::Kind::ProjectByItem, CHistoryExplorerQuery::Kind::ProjectByVersion}) {
        query.kind = kind;
        ASSERT_TRUE(RunHistoryQuery(requests, query, entries));
        // By item, the key {Version, 0} sorts descending and puts 5 in front. By version the same
        // key is set but not applied, so the entries stay in delivered order with 1 in front.
        EXPECT_EQ(entries.front().version, kind == CHistoryExplorerQuery::Kind::ProjectByItem ? 5u : 1u);
    }
    EXPECT_TRUE(requests.calls[0].startsWith("GetProjectHistory($/A,0,0,"));
    EXPECT_TRUE(requests.calls[1].startsWith("GetProjectHistoryByDate($/A,0,0,"));
    requests.succeed = false;
    EXPECT_FALSE(RunHistoryQuery(requests, query, entries));
    EXPECT_EQ(entries.size(), 2u) << "a failed query changes nothing";
}

class HistorySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageService(&m_messages);
        m_requests.users = {"admin", "Bob", "carol"};
    }
    // The service is a member of the fixture, so the global pointer is taken back before that
    // member is destroyed.
    void TearDown() override { SetMessageService(nullptr); }

    // A test that needs other remembered values sets them in m_remembered before calling this.
    std::unique_ptr<CPropertySheetHistoryOption> Sheet(int isFile)
    {
        return std::make_unique<CPropertySheetHistoryOption>(
            isFile, "$/A", m_remembered, 1, 0, m_requests, nullptr);
    }
    // The tabs are, from 0: General, Dates, Users, file names, Actions, comments, sort.
    static void ShowPage(CPropertySheetHistoryOption& sheet, int index)
    {
        sheet.Tabs()->setCurrentIndex(index);
    }

    ScriptedMessages m_messages;
    RecordingRequests m_requests;
    CRememberedHistoryQuery m_remembered;
};

TEST_F(HistorySheetTest, TheFirstSheetWithOnlyGeneralShownAsksForTheDefaults)
{
    auto sheet = Sheet(1);
    const CHistorySheetAnswers a = sheet->Answers();
    EXPECT_EQ(a.query.from, QDateTime(QDate(1973, 1, 1), QTime(0, 0)));
    // The default end is the start of its day, unlike a range chosen on the Dates page, which ends
    // at 23:59:59.
    EXPECT_EQ(a.query.to, QDateTime(QDate(9999, 12, 31), QTime(0, 0)));
    EXPECT_TRUE(a.query.users.isEmpty());
    // The preset for selected actions lacks the two pin bits 0x60000; with them it would be
    // 0xE49FF, the mask for all actions.
    EXPECT_EQ(a.query.actionMask, 0x849FF);
    EXPECT_EQ(a.actionsMode, 1);
    ASSERT_EQ(a.query.sortKeys.size(), 1u);
    EXPECT_EQ(a.query.sortKeys[0].kind, CHistorySortKey::ActionDate);
    EXPECT_EQ(a.query.sortKeys[0].ascending, 0);
    QWidget* general = sheet->Tabs()->widget(0);
    EXPECT_FALSE(Control<QRadioButton>(*general, 1246)->isEnabled()) << "a file has no view choice";
    EXPECT_TRUE(Control<QCheckBox>(*general, 1043)->isHidden());
    EXPECT_FALSE(a.usersShown);
}

TEST_F(HistorySheetTest, PagesWriteTheirAnswersIntoTheQuery)
{
    auto sheet = Sheet(0);
    sheet->show();
    ShowPage(*sheet, 2);
    auto* users = sheet->Tabs()->widget(2);
    Control<QRadioButton>(*users, 1247)->click();
    Control<QListWidget>(*users, 1417)->item(1)->setSelected(true);
    ShowPage(*sheet, 3);
    QWidget* names = sheet->Tabs()->widget(3);
    Control<QRadioButton>(*names, 1247)->click();
    Control<QLineEdit>(*names, 1418)->setText("c,,h,");
    ShowPage(*sheet, 4);
    QWidget* actions = sheet->Tabs()->widget(4);
    Control<QCheckBox>(*actions, 1438)->click(); // pin/unpin: both bits
    ShowPage(*sheet, 6);
    QWidget* sort = sheet->Tabs()->widget(6);
    Control<QComboBox>(*sort, 1030)->setCurrentText("User");
    // Choosing a key that control 1030 already holds takes it away there, so the query gets one
    // User key and not two.
    Control<QComboBox>(*sort, 1427)->setCurrentText("User");

    const CHistorySheetAnswers a = sheet->Answers();
    EXPECT_EQ(a.query.users, QStringList {"Bob"});
    // The whole list is compared, so this also shows that the sheet sends no history request of
    // its own.
    EXPECT_EQ(m_requests.calls, QStringList {"GetAllUsers()"}) << "the names are read once";
    EXPECT_EQ(a.query.extensions, (QStringList {"c", "", "h"}));
    EXPECT_EQ(a.query.actionMask, 0x849FF | 0x60000);
    EXPECT_EQ(Control<QComboBox>(*sort, 1030)->currentText(), "None") << "the first list took User";
    ASSERT_EQ(a.query.sortKeys.size(), 1u);
    EXPECT_EQ(a.query.sortKeys[0].kind, CHistorySortKey::User);
    EXPECT_TRUE(a.usersShown && a.fileNamesShown && a.actionsShown && a.sortShown);
    EXPECT_FALSE(a.datesShown || a.commentsShown);

    // A text with a dot brings up the message, and the answers still give the list typed before
    // it.
    Control<QLineEdit>(*names, 1418)->setText("c.x");
    EXPECT_EQ(m_messages.texts, QStringList {"The '.' is not needed in the file type."});
    EXPECT_EQ(sheet->Answers().query.extensions, (QStringList {"c", "", "h"}));
}

TEST_F(HistorySheetTest, AProjectByVersionDisablesTheQueryPages)
{
    m_remembered.viewByItem = 0;
    auto sheet = Sheet(0);
    sheet->show();
    // Page 0 is left out because it holds the choice between the two views.
    for (int page = 1; page < 7; ++page) {
        ShowPage(*sheet, page);
        for (QAbstractButton* button : sheet->Tabs()->widget(page)->findChildren<QAbstractButton*>())
            EXPECT_FALSE(button->isEnabled()) << page << " " << button->objectName().toStdString();
    }
}

TEST(HistoryQueryPages, SplittingKeepsInnerEmptyPiecesButNoFinalOne)
{
    EXPECT_EQ(CPageHistoryQueryFileNames::SplitList("a,,b,"), (QStringList {"a", "", "b"}));
    EXPECT_TRUE(CPageHistoryQueryFileNames::SplitList("").isEmpty());
    // Pieces are not trimmed: a leading space stays part of the piece.
    EXPECT_EQ(CPageHistoryQueryFileNames::SplitList(" a"), QStringList {" a"});
}

} // namespace
