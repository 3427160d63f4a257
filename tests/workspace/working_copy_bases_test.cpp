#include "workspace/working_copy_bases.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <latch>
#include <thread>

namespace {

class WorkingCopyBasesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString CachePath() const { return m_dir.filePath(QStringLiteral("server_port_repo_user.KV")); }

    static CWorkingCopyBases::Records RecordsOf(const CWorkingCopyBases& bases)
    {
        CWorkingCopyBases::Records records;
        QString message;
        EXPECT_TRUE(bases.Read(records, message)) << message.toStdString();
        return records;
    }

    QTemporaryDir m_dir;
};

// Two writers at once (as two clients of the same user), each changing its own records one at a
// time: every change of both stays, with 64-bit numbers and any local path whole; the file is the
// user's alone.
TEST_F(WorkingCopyBasesTest, ChangesOfTwoWritersAtOnceAreAllKeptWhole)
{
    const QString path = CWorkingCopyBases::PathBesideCache(CachePath());
    ASSERT_EQ(path, CachePath() + QStringLiteral(".bases"));
    const CWorkingCopyBases first(path);
    const CWorkingCopyBases second(path);
    constexpr uint64_t kChanges = 25;
    const uint64_t bigId = 0xFEDCBA9876543210ull;
    const QString oddPath = QStringLiteral("/w/a \"name\"\nwith\tbreaks/\u00e9.txt");
    DigestBytes digest {};
    digest.fill(0xA5);
    std::latch start(2);
    const auto write = [&start](const CWorkingCopyBases& writer, QStringList& failures,
                           const std::function<void(CWorkingCopyBases::Records&, uint64_t)>& change) {
        start.arrive_and_wait();
        for (uint64_t i = 0; i < kChanges; ++i) {
            QString message;
            if (!writer.Change([&](CWorkingCopyBases::Records& records) { change(records, i); }, message))
                failures << message;
        }
    };
    QStringList firstFailures;
    QStringList secondFailures;
    std::thread one(write, std::cref(first), std::ref(firstFailures),
        [&](CWorkingCopyBases::Records& records, uint64_t i) {
            records[bigId - i] = {oddPath, 0xFFFFFFFFFFFFFFF0ull, 7 + i, true, digest, 0xFFFFFFFFFFFFFFF1ull};
        });
    std::thread two(write, std::cref(second), std::ref(secondFailures),
        [](CWorkingCopyBases::Records& records, uint64_t i) {
            records[3 + i] = {QStringLiteral("/w/b%1").arg(i), 2, 2};
        });
    one.join();
    two.join();
    EXPECT_TRUE(firstFailures.isEmpty()) << firstFailures.join(u'\n').toStdString();
    EXPECT_TRUE(secondFailures.isEmpty()) << secondFailures.join(u'\n').toStdString();

    const CWorkingCopyBases::Records records = RecordsOf(first);
    ASSERT_EQ(records.size(), 2 * kChanges);
    const CWorkingCopyBase& kept = records.at(bigId);
    EXPECT_EQ(kept.localPath, oddPath);
    EXPECT_EQ(kept.checkedOutVersion, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(kept.baseVersion, 7u);
    EXPECT_TRUE(kept.sent);
    EXPECT_EQ(kept.sentDigest, digest);
    EXPECT_EQ(kept.sentOver, 0xFFFFFFFFFFFFFFF1ull);
    EXPECT_EQ(records.at(bigId - kChanges + 1).baseVersion, 7 + kChanges - 1);
    EXPECT_FALSE(records.at(3).sent);
    EXPECT_EQ(records.at(3 + kChanges - 1).localPath, QStringLiteral("/w/b%1").arg(kChanges - 1));
    struct stat st
    { };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A missing file reads as no records and is made by the first change; a file that is not the
// client's is refused with the reason and kept as it is; a cache without a file keeps nothing.
TEST_F(WorkingCopyBasesTest, AForeignOrMissingFileReadsAsNoRecords)
{
    const QString path = CWorkingCopyBases::PathBesideCache(CachePath());
    const CWorkingCopyBases bases(path);
    EXPECT_TRUE(RecordsOf(bases).empty());
    QString message;
    for (const QByteArray& foreign : {QByteArray("not json"), QByteArray(R"({"format":2,"items":[]})")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(foreign);
        file.close();
        CWorkingCopyBases::Records records;
        message.clear();
        EXPECT_FALSE(bases.Read(records, message)) << foreign.constData();
        EXPECT_TRUE(records.empty()) << foreign.constData();
        EXPECT_TRUE(message.startsWith(QStringLiteral("The file %1 could not be read: ").arg(path)))
            << message.toStdString();
        EXPECT_FALSE(bases.Change(
            [](auto& records) {
                records[5] = {QStringLiteral("/w/c"), 1, 1};
            },
            message));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), foreign);
        file.close();
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(bases.Change([](auto& records) { records[5] = {QStringLiteral("/w/c"), 1, 1}; }, message));
    EXPECT_EQ(RecordsOf(bases).size(), 1u);

    const CWorkingCopyBases none(CWorkingCopyBases::PathBesideCache(QString()));
    EXPECT_TRUE(none.FilePath().isEmpty());
    EXPECT_TRUE(none.Change([](auto& records) { records[5] = {QStringLiteral("/w/c"), 1, 1}; }, message));
    EXPECT_TRUE(RecordsOf(none).empty());
}

// A base is kept with its digest, a merge about to replace the copy with its four numbers, the
// changes a copy lacks with the two versions' numbers and digests, and where a copy a rename went
// ahead of stayed; a base written without a digest (by a client that kept none) is known by number
// alone: not known, and a record written before copies were followed through renames knows the copy
// at its path.
TEST_F(WorkingCopyBasesTest, ABaseCountsOnlyWithTheDigestItWasWrittenWith)
{
    const QString path = CWorkingCopyBases::PathBesideCache(CachePath());
    const CWorkingCopyBases bases(path);
    DigestBytes base {};
    base.fill(0x11);
    DigestBytes merged {};
    merged.fill(0x22);
    DigestBytes result {};
    result.fill(0x33);
    QString message;
    ASSERT_TRUE(bases.Change(
        [&](CWorkingCopyBases::Records& records) {
            CWorkingCopyBase& record = records[9];
            record.localPath = QStringLiteral("/w/d");
            record.checkedOutVersion = 4;
            record.baseVersion = 4;
            record.baseKnown = true;
            record.baseDigest = base;
            record.merging = true;
            record.mergedVersion = 6;
            record.mergedDigest = merged;
            record.resultDigest = result;
            record.beforeDigest = base;
            record.leftAt = QStringLiteral("/w/d before");
            record.lacking = true;
            record.lackingFrom = 2;
            record.lackingFromDigest = merged;
            record.lackingVersion = 3;
            record.lackingDigest = result;
        },
        message))
        << message.toStdString();
    const CWorkingCopyBase kept = RecordsOf(bases).at(9);
    EXPECT_EQ(kept.leftAt, QStringLiteral("/w/d before"));
    EXPECT_TRUE(kept.lacking);
    EXPECT_EQ(kept.lackingFrom, 2u);
    EXPECT_EQ(kept.lackingFromDigest, merged);
    EXPECT_EQ(kept.lackingVersion, 3u);
    EXPECT_EQ(kept.lackingDigest, result);
    EXPECT_TRUE(kept.baseKnown);
    EXPECT_EQ(kept.baseDigest, base);
    EXPECT_TRUE(kept.merging);
    EXPECT_EQ(kept.mergedVersion, 6u);
    EXPECT_EQ(kept.mergedDigest, merged);
    EXPECT_EQ(kept.resultDigest, result);
    EXPECT_EQ(kept.beforeDigest, base);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        R"({"format":1,"items":[{"id":"9","path":"/w/d","checkedOut":"4","base":"4"},)"
        R"({"id":"10","path":"/w/e","checkedOut":"4","base":"4","merging":{"version":"6",)"
        R"("digest":"22222222222222222222222222222222","result":"33333333333333333333333333333333"}}]})");
    file.close();
    const CWorkingCopyBases::Records olds = RecordsOf(bases);
    const CWorkingCopyBase& old = olds.at(9);
    EXPECT_EQ(old.baseVersion, 4u);
    EXPECT_FALSE(old.baseKnown);
    EXPECT_FALSE(old.merging);
    EXPECT_TRUE(old.leftAt.isEmpty());
    EXPECT_FALSE(old.lacking);
    // A merge noted without the copy's digest before it: only its result is known.
    const CWorkingCopyBase& oldMerge = olds.at(10);
    EXPECT_TRUE(oldMerge.merging);
    EXPECT_EQ(oldMerge.resultDigest, result);
    EXPECT_FALSE(oldMerge.beforeDigest.has_value());
}

} // namespace
