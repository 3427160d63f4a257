/*
 * Runs the label requests of a client session against the test server and checks the decoded
 * replies, in places also the arguments the server received. The fixture tests call StartAndOpen
 * first and share the fixture's two output members. Their labels build on each other within a
 * test, so the order of the calls matters there. The last test needs no server: it writes label
 * records by hand, frames them and sends them through a connected socket to the reader.
 */
#include "connected_socket.h"
#include "connection/request_record_readers.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "request_test_support.h"
#include "tests/server/server_results.h"

#include <QtEndian>

namespace {

class LabelRequestsTest : public RequestsFixture
{
protected:
    int cancelled = -1;
    QString message;
};

TEST_F(LabelRequestsTest, LabelAddRemoveRenameAndDelete)
{
    StartAndOpen();
    CLabelTargetItemArray targets(2);
    targets[0].path = QStringLiteral("$/Docs/guide.txt");
    targets[0].itemId = m_guide;
    targets[0].idFlag = 1;
    targets[0].version = 1;
    // Nothing exists at this path, so only this entry fails: the call still returns 0 and the
    // failure appears in the entry's own result.
    targets[1].path = QStringLiteral("$/Docs/none.txt");
    ASSERT_EQ(Session().LabelItems(
                  targets, QStringLiteral("Beta"), QStringLiteral("beta build"), cancelled, message),
        0);
    EXPECT_EQ(targets[0].result, 0);
    EXPECT_EQ(targets[1].result, testserver::results::ItemNotFound);

    CLabelRecordArray labels;
    ASSERT_EQ(
        Session().GetItemLabels(QStringLiteral("$/Docs/guide.txt"), 0, false, labels, cancelled, message), 0);
    ASSERT_EQ(labels.size(), 1u);
    // A copy, because the later GetItemLabels calls refill labels while the rename, add and delete
    // calls still need this labelId.
    const CLabelRecord beta = labels[0];
    EXPECT_EQ(beta.labelName, QStringLiteral("Beta"));
    EXPECT_EQ(beta.version, 1u);
    EXPECT_EQ(beta.ownLabel, 1);
    EXPECT_EQ(beta.user, QStringLiteral("admin"));
    EXPECT_EQ(beta.comment, QStringLiteral("beta build"));
    EXPECT_EQ(beta.createdAt, QStringLiteral("$/Docs/guide.txt"));

    // Moves the label on the guide from version 1 to version 2. The next listing must show the new
    // version and the new name on one record, which proves that both calls changed the existing
    // label and made no second one.
    ASSERT_EQ(Session().ChangeFileVersionInLabel(beta.labelId, m_guide, 2, cancelled, message), 0);
    ASSERT_EQ(Session().RenameLabel(beta.labelId, QStringLiteral("Beta 2"), cancelled, message), 0);
    CLabelAddItemArray add(1);
    add[0].path = QStringLiteral("$/Sample/README.txt");
    ASSERT_EQ(Session().AddItemsToLabel(beta.labelId, m_sample, add, cancelled, message), 0);
    EXPECT_EQ(add[0].result, 0);
    ASSERT_EQ(
        Session().GetItemLabels(QStringLiteral("$/Docs/guide.txt"), 0, false, labels, cancelled, message), 0);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].labelName, QStringLiteral("Beta 2"));
    EXPECT_EQ(labels[0].version, 2u);

    CLabelRemoveItemArray remove(2);
    // The same id twice: the first entry takes the guide out of the label, so the second finds
    // nothing to remove. The call returns 0 all the same, as with LabelItems.
    remove[0].itemId = m_guide;
    remove[1].itemId = m_guide;
    ASSERT_EQ(Session().DeleteItemsFromLabel(beta.labelId, remove, cancelled, message), 0);
    EXPECT_EQ(remove[0].result, 0);
    EXPECT_EQ(remove[1].result, testserver::results::ItemNotFound);
    ASSERT_EQ(Session().DeleteLabel(beta.labelId, cancelled, message), 0);
    // Here the label itself is gone, so the failure is the return value of the call and not a
    // result of one entry.
    EXPECT_EQ(Session().DeleteLabel(beta.labelId, cancelled, message), testserver::results::ItemNotFound);
    // README.txt was added to the label above and never removed from it, so this listing also
    // shows that deleting a label takes it off the items it still holds.
    ASSERT_EQ(
        Session().GetItemLabels(QStringLiteral("$/Sample/README.txt"), 0, false, labels, cancelled, message),
        0);
    ASSERT_EQ(labels.size(), 1u) << "only the inherited label of $/Sample is left";
    EXPECT_EQ(labels[0].labelName, QStringLiteral("Release 1.0"));
    EXPECT_EQ(labels[0].ownLabel, 0);
}

TEST_F(LabelRequestsTest, EmptyArraysSendCountZeroAndReadNoResults)
{
    StartAndOpen();
    CLabelAddItemArray add;
    CLabelRemoveItemArray remove;
    CLabelTargetItemArray targets;
    // An empty array is still sent to the server and not answered locally. In the request checked
    // below, the count 0 follows directly after the label id 1.
    EXPECT_EQ(Session().AddItemsToLabel(1, 0, add, cancelled, message), 0);
    EXPECT_EQ(Session().DeleteItemsFromLabel(1, remove, cancelled, message), 0);
    EXPECT_EQ(Session().LabelItems(targets, QStringLiteral("Empty"), {}, cancelled, message), 0);
    auto sent = LastRequest(103);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Int64(), 1u);
    EXPECT_EQ(sent->Int32(), 0);
    EXPECT_TRUE(Session().IsConnected()) << "nothing left unread in the replies";
}

TEST_F(LabelRequestsTest, RecursiveLabelsOfProjectsOnlyAndTheProjectAsLabelled)
{
    StartAndOpen();
    CLabelRecordArray labels;
    ASSERT_EQ(Session().GetItemLabelsEx(
                  QStringLiteral("$/"), 0, false, true, false, true, labels, cancelled, message),
        0);
    auto sent = LastRequest(113);
    ASSERT_TRUE(sent);
    // The reader moves forward with each read, so the path, the id and the first flag have to be
    // consumed before the three flags of interest.
    sent->String();
    sent->Int64();
    sent->Bool();
    EXPECT_TRUE(sent->Bool());
    EXPECT_FALSE(sent->Bool()) << "include files";
    EXPECT_TRUE(sent->Bool()) << "include projects";
    // The label sits on the project $/Sample, so leaving files out of the search still finds it.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].labelName, QStringLiteral("Release 1.0"));

    CServerItemInfoArray items;
    QString text;
    ASSERT_EQ(Session().GetProjectByLabel(1, m_sample, items, text, cancelled, message), 0)
        << message.toStdString();
    EXPECT_EQ(text, QStringLiteral("Release 1.0"));
    ASSERT_EQ(items.size(), 5u) << "the project, src, README.txt and src's two files as labelled";
    EXPECT_EQ(items[0].name, QStringLiteral("Sample"));
    // The items describe the labelled state, so the check-out machine, the check-out path and the
    // text stay empty.
    for (const CServerItemInfo& item : items) {
        EXPECT_TRUE(item.CheckOutMachine().isEmpty());
        EXPECT_TRUE(item.CheckOutPath().isEmpty());
        EXPECT_TRUE(item.Text().isEmpty());
    }
}

// A label record is 140 bytes when its texts are empty; a list of such records is whole, not malformed.
TEST(LabelRecordReader, RecordsWithEmptyTextsAreRead)
{
    // The order of the writes below is the record layout ReadLabelRecords expects, after a leading
    // count of records.
    CSocketSendBuffer body;
    body.WriteInt32(2);
    for (uint64_t id : {7u, 8u}) {
        const uint8_t digest[16] = {};
        body.WriteUInt64(id);
        body.WriteString({});
        body.WriteFileTime(0);
        body.WriteFileTime(0);
        body.WriteUInt64(0);
        body.WriteBytes(digest, sizeof digest);
        body.WriteBool(false);
        body.WriteUInt64(0);
        body.WriteBool(true);
        body.WriteString({});
        body.WriteUInt64(0);
        body.WriteUInt64(3);
        body.WriteBool(false);
        body.WriteBool(false);
        body.WriteString({});
        body.WriteString({});
        body.WriteFileTime(0);
        body.WriteString({});
    }
    // 4 bytes of count and two records of 140 bytes make 284.
    ASSERT_EQ(body.GetBody().size(), 4 + 2 * 140);
    // The 12 header bytes are body length, original length and flag. The flag stays 0 for an
    // uncompressed body, so both lengths are the same 284.
    QByteArray frame(12, '\0');
    qToBigEndian(uint32_t(body.GetBody().size()), frame.data());
    qToBigEndian(uint32_t(body.GetBody().size()), frame.data() + 4);
    loopback::ConnectedSocket pair;
    // The frame of 296 bytes fits into the socket's buffer, so it can be written whole before
    // anything reads it, without a second thread.
    ASSERT_TRUE(loopback::WriteAll(pair.peer.Get(), frame + body.GetBody()));
    CSocketReadBuffer reader;
    ASSERT_EQ(reader.ReceiveMessage(pair.socket), TransportResult::Completed);
    const CLabelRecordArray labels = ReadLabelRecords(reader);
    ASSERT_EQ(labels.size(), 2u);
    // The second record is the one to check: its fields come out right only if the reader consumed
    // exactly 140 bytes for the first. The 0 bytes remaining at the end say the same of the
    // second.
    EXPECT_EQ(labels[1].labelId, 8u);
    EXPECT_EQ(labels[1].ownLabel, 1);
    EXPECT_EQ(labels[1].version, 3u);
    EXPECT_EQ(reader.GetRemaining(), 0);
}

} // namespace
