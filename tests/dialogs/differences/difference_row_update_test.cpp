/*
 * Checks how one row pair is brought up to date after a command, without comparing both trees
 * again. The fixture fills a directory cache and a temporary working folder, a test adds a pair
 * and runs the update on index 0, and a callback plays the request for server digests. Record data
 * comes from the cache, the verdict from the digests. A false result means the cache could not
 * name the item and a new comparison has to follow.
 */
#include "commands/project_difference_rules.h"
#include "dialogs/differences/difference_row_update.h"
#include "foundation/md5_digest.h"
#include "workspace/directory_cache.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace S = DiffRowStatus;

DigestBytes DigestOf(const QByteArray& bytes)
{
    CMD5Digest md5;
    md5.Update(bytes.constData(), size_t(bytes.size()));
    DigestBytes out {};
    md5.Final(out);
    return out;
}

// A server project $/P (compare side) against a working folder holding a.txt.
class DifferenceRowUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QFile local(m_folder.filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write(m_content);
        local.close();
        m_cache.AddProject(QStringLiteral("$/"), QStringLiteral("P"));
        CCachedFileInfo file;
        file.name = QStringLiteral("a.txt");
        file.itemId = 41;
        // The rows are created without check-out data, so whatever they show of it after an update
        // was taken from this record.
        file.SetCheckOutUsers(QStringLiteral("admin"));
        file.SetCheckOutFolder(m_folder.path());
        file.SetCheckOutMachine(QStringLiteral("HOST"));
        m_cache.SetFileRecord(QStringLiteral("$/P"), file.name, file);
    }

    // One row pair: the server's a.txt against the local a.txt (or its placeholder), status 3.
    void AddPair(const QString& serverName, bool localPresent)
    {
        CDiffRow server;
        server.record.name = serverName;
        server.record.path = QStringLiteral("$/P/") + serverName;
        server.record.text = QStringLiteral("$/P");
        server.record.itemId = 41;
        server.text = serverName;
        server.status = S::Different;
        // Name, item id, title and status are the same on both sides; only the path and the folder
        // text are replaced below.
        CDiffRow local = server;
        // An empty path is what makes the local row a placeholder.
        local.record.path = localPresent ? m_folder.filePath(serverName) : QString();
        local.record.text = m_folder.path();
        m_server.push_back(server);
        m_local.push_back(local);
    }

    // Works on row 0 only. The arrays are passed by address, so tests read the outcome from
    // m_server and m_local.
    bool Update(DifferenceRowChange change, const ReadServerDigests& read)
    {
        return UpdateDifferenceRows(change, {&m_server, &m_local, true, false}, {0}, m_cache, read);
    }

    QTemporaryDir m_folder;
    // Written to a.txt in SetUp and hashed again by the test for a matching server digest, so both
    // always come from the same bytes.
    QByteArray m_content = "local text\n";
    CDirectoryCache m_cache;
    CDiffRowArray m_server;
    CDiffRowArray m_local;
};

TEST_F(DifferenceRowUpdateTest, AFileIsJudgedByTheServersDigestAndTakesTheCachedCheckOut)
{
    struct Case
    {
        const char* name;
        bool requestSucceeds;
        bool serverMatches;
        int32_t status;
    };
    const Case cases[] = {
        {"same digest", true, true, S::Same},
        {"other digest", true, false, S::Different},
        {"request failed: the verdict stays", false, true, S::Different},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh pair with status Different; otherwise the Same of the
        // first case would carry over into the next.
        m_server.clear();
        m_local.clear();
        AddPair(QStringLiteral("a.txt"), true);
        CItemVersionRecordArray asked;
        const bool updated = Update(DifferenceRowChange::CheckOut, [&](CItemVersionRecordArray& records) {
            // Copied before the digests are filled in, so the checks below see the request as the
            // update made it.
            asked = records;
            for (CItemVersionRecord& record : records)
                record.digest = DigestOf(c.serverMatches ? m_content : QByteArray("other"));
            // The digest is set even when the request reports failure. In the third case it equals
            // the local one, yet the status must stay Different, so the return value counts before
            // the digest.
            return c.requestSucceeds;
        });
        ASSERT_TRUE(updated) << c.name;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].path, QStringLiteral("$/P/a.txt"));
        EXPECT_EQ(asked[0].itemId, 41u);
        EXPECT_EQ(asked[0].version, 0u);
        EXPECT_EQ(m_server[0].status, c.status) << c.name;
        EXPECT_EQ(m_local[0].status, c.status) << c.name;
        EXPECT_EQ(m_server[0].record.checkOutUsers, QStringLiteral("admin"));
        EXPECT_EQ(m_server[0].record.checkOutMachine, QStringLiteral("HOST"));
        EXPECT_EQ(m_local[0].record.checkOutFolder, m_folder.path());
    }
}

TEST_F(DifferenceRowUpdateTest, AFileStillMissingLocallyStaysOnTheServerSideOnly)
{
    AddPair(QStringLiteral("a.txt"), false);
    // SetUp created this file; it has to go for the disk to agree with the empty local path.
    ASSERT_TRUE(QFile::remove(m_folder.filePath(QStringLiteral("a.txt"))));
    int requests = 0;
    // The callback counts its calls. With no local file there is nothing to hash, so the digest
    // request must not be made at all.
    ASSERT_TRUE(Update(DifferenceRowChange::Get, [&](CItemVersionRecordArray&) { return ++requests > 0; }));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(m_server[0].status, S::OnlyInCompare);
    // the local row now names the file where it belongs
    EXPECT_EQ(m_local[0].record.path, m_folder.filePath(QStringLiteral("a.txt")));
    EXPECT_EQ(m_local[0].text, QStringLiteral("a.txt"));
}

TEST_F(DifferenceRowUpdateTest, RowsTheCacheCannotNameFallBackToANewComparison)
{
    // a project row after check out, a file the cache lost, an add whose item the cache lacks
    AddPair(QStringLiteral("P"), true);
    m_server[0].record.path = QStringLiteral("$/P");
    EXPECT_FALSE(Update(DifferenceRowChange::CheckOut, {}));
    m_server[0].record.path = QStringLiteral("$/P/gone.txt");
    EXPECT_FALSE(Update(DifferenceRowChange::UndoCheckOut, {}));

    m_server.clear();
    m_local.clear();
    AddPair(QStringLiteral("new.txt"), true);
    // A local-only item has no server path, name or id. The folder text is all that is left to
    // tell the project.
    m_server[0].record = {};
    m_server[0].record.text = QStringLiteral("$/P"); // the project the local-only item belongs in
    m_server[0].status = m_local[0].status = S::OnlyInTo;
    // The cache has no new.txt yet. The same rows succeed further down, once the record has been
    // stored.
    EXPECT_FALSE(Update(DifferenceRowChange::Add, {}));

    CCachedFileInfo added;
    added.name = QStringLiteral("new.txt");
    added.itemId = 77;
    added.serverVersion = 1;
    m_cache.SetFileRecord(QStringLiteral("$/P"), added.name, added);
    // No digest reader is passed, so an added file becomes Same without asking for a digest.
    ASSERT_TRUE(Update(DifferenceRowChange::Add, {}));
    EXPECT_EQ(m_server[0].record.path, QStringLiteral("$/P/new.txt"));
    EXPECT_EQ(m_server[0].record.itemId, 77u);
    EXPECT_EQ(m_server[0].text, QStringLiteral("new.txt"));
    EXPECT_EQ(m_server[0].status, S::Same);
    EXPECT_EQ(m_local[0].status, S::Same);
}

} // namespace
