// One user's way through the families: a checked-out file is checked in (by the file transfer, here
// on the server's side), its history shows the check-in, the user edits the comment, labels the file,
// finds the label in the labels and the history, undoes a check out, and lists and removes a shelveset.
#include "request_test_support.h"

namespace {

class RequestScenarioTest : public RequestsFixture
{ };

TEST_F(RequestScenarioTest, CheckOutHistoryLabelAndShelvesets)
{
    StartAndOpen();
    int cancelled = -1;
    QString message;
    Server().EditRepository([this](testserver::Repository& repo) {
        repo.checkOuts.push_back({m_guide, QStringLiteral("admin"), 0, 2, QStringLiteral("HOST"),
            QStringLiteral("/home/admin/Docs/guide.txt"), {}});
    });
    CServerItemInfoArray listing;
    int exists = 0, deleted = 0;
    ASSERT_EQ(Session().GetSubItems(QStringLiteral("$/Docs"), 0, false, false, false, listing, exists,
                  deleted, cancelled, message),
        0);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[1].CheckOutUsers(), QStringLiteral("admin"));

    Server().EditRepository([this](testserver::Repository& repo) {
        repo.CheckIn(m_guide, "Third draft.\r\n", QStringLiteral("admin"), QStringLiteral("third"));
    });
    int extra = 0;
    CHistoryEntryArray history;
    const CHistorySortKeyArray newestFirst {{CHistorySortKey::ActionDate, 0}, {CHistorySortKey::Version, 0}};
    ASSERT_EQ(Session().GetFileHistory(QStringLiteral("$/Docs/guide.txt"), m_guide, true, {}, 0xE49FF, false,
                  {}, newestFirst, 0, extra, history, cancelled, message, 0, 0),
        0);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].actionCode, 0x8);
    EXPECT_EQ(history[0].version, 3u);
    EXPECT_EQ(history[0].comment, QStringLiteral("third"));

    ASSERT_EQ(
        Session().SaveComment(history[0].versionKey, QStringLiteral("third, reviewed"), cancelled, message),
        0);
    CLabelTargetItemArray targets(1);
    targets[0].path = QStringLiteral("$/Docs/guide.txt");
    targets[0].itemId = m_guide;
    targets[0].idFlag = 1;
    targets[0].version = 3;
    ASSERT_EQ(Session().LabelItems(targets, QStringLiteral("Reviewed"), {}, cancelled, message), 0);
    ASSERT_EQ(targets[0].result, 0);

    CLabelRecordArray labels;
    ASSERT_EQ(Session().GetItemLabels(
                  QStringLiteral("$/Docs/guide.txt"), m_guide, true, labels, cancelled, message),
        0);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].labelName, QStringLiteral("Reviewed"));

    ASSERT_EQ(Session().GetFileHistory(QStringLiteral("$/Docs/guide.txt"), m_guide, true, {}, 0x4008, false,
                  {}, {{CHistorySortKey::ActionText, 1}}, 0, extra, history, cancelled, message, 0, 0),
        0);
    ASSERT_EQ(history.size(), 3u) << "two check-ins and the label";
    EXPECT_EQ(history[2].actionCode, 0x4000);
    EXPECT_EQ(history[2].versionKey, labels[0].labelId);
    EXPECT_EQ(history[1].comment, QStringLiteral("third, reviewed"));

    CCheckInUndoRowArray undo(1);
    undo[0].path = QStringLiteral("$/Docs/guide.txt");
    int zeroed = 3;
    QStringList groups;
    ASSERT_EQ(Session().UndoCheckOut(undo, zeroed, groups, cancelled, message), 0);
    EXPECT_EQ(undo[0].result, 0);
    EXPECT_EQ(undo[0].value, 3u);
    ASSERT_EQ(Session().GetSubItems(QStringLiteral("$/Docs"), 0, false, false, false, listing, exists,
                  deleted, cancelled, message),
        0);
    EXPECT_TRUE(listing[1].CheckOutUsers().isEmpty());

    CShelvesetRecordArray shelvesets;
    ASSERT_EQ(Session().GetShelvesets(QString(), shelvesets, cancelled, message), 0);
    ASSERT_EQ(shelvesets.size(), 1u);
    ASSERT_EQ(Session().DeleteShelveset(uint32_t(shelvesets[0].shelvesetId), cancelled, message), 0);
    ASSERT_EQ(Session().GetShelvesets(QString(), shelvesets, cancelled, message), 0);
    EXPECT_TRUE(shelvesets.empty());
}

} // namespace
