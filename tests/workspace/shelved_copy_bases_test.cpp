#include "workspace/shelved_copy_bases.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

DigestBytes Digest(uint8_t fill)
{
    DigestBytes digest {};
    digest.fill(fill);
    return digest;
}

// What goes in comes back through the file: 64-bit numbers whole, a base without its digest not
// known, a body shelved again in place of its older record, and of records that name no shelveset
// (as written before names were kept) only the newest few per item.
TEST(ShelvedCopyBasesTest, RecordsComeBackAsWrittenAndKeepTheNewestFewPerItem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cache = dir.filePath(QStringLiteral("server_port_repo_user.KV"));
    const CShelvedCopyBases file(CShelvedCopyBases::PathBesideCache(cache));
    CShelvedCopyBases::Records records;
    QString message;
    ASSERT_TRUE(file.Read(records, message)) << message.toStdString();
    ASSERT_EQ(records.size(), 0u);
    const uint64_t bigId = 0xFEDCBA9876543210ull;
    ASSERT_TRUE(file.Change(
        [&](CShelvedCopyBases::Records& records) {
            CShelvedCopyBases::Add(records, bigId, {Digest(1), true, 0xFFFFFFFFFFFFFFF0ull, Digest(2), {}});
            CShelvedCopyBases::Add(records, 7, {Digest(3), false, 5, Digest(4), {}});
            for (uint8_t body = 10; body < 10 + CShelvedCopyBases::KeptPerItem + 2; ++body)
                CShelvedCopyBases::Add(records, 8, {Digest(body), true, body, Digest(body), {}});
            CShelvedCopyBases::Add(records, 8, {Digest(12), true, 99, Digest(99), {}});
            CShelvedCopyBases::Prune(records, 8, {});
        },
        message))
        << message.toStdString();

    ASSERT_TRUE(file.Read(records, message)) << message.toStdString();
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records.at(bigId).size(), 1u);
    const CShelvedCopyBase& big = records.at(bigId).front();
    EXPECT_EQ(big.content, Digest(1));
    EXPECT_TRUE(big.baseKnown);
    EXPECT_EQ(big.baseVersion, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(big.baseDigest, Digest(2));
    ASSERT_EQ(records.at(7).size(), 1u);
    EXPECT_FALSE(records.at(7).front().baseKnown);

    const std::vector<CShelvedCopyBase>& copies = records.at(8);
    ASSERT_EQ(copies.size(), CShelvedCopyBases::KeptPerItem);
    EXPECT_EQ(copies.front().content, Digest(13)); // 10 and 11 dropped, 12 shelved again last
    EXPECT_EQ(copies.back().content, Digest(12));
    EXPECT_EQ(copies.back().baseVersion, 99u);
}

// Past the few kept per item, the records of shelvesets the server no longer lists go (names
// compared as the server does, without case; a record written after the list was read stays), then
// the oldest that name none; a record of a listed shelveset never goes, nor any named one while the
// list is not known. The name comes back through the file.
TEST(ShelvedCopyBasesTest, TrimmingKeepsTheRecordsOfShelvesetsThatExist)
{
    const auto names = [](const CShelvedCopyBases::Records& records) {
        QStringList names;
        for (const CShelvedCopyBase& copy : records.at(1))
            names << (copy.shelveset.isEmpty() ? QStringLiteral("-") : copy.shelveset);
        return names.join(u' ').toStdString();
    };
    const auto named = [](uint8_t n, const QString& name) {
        return CShelvedCopyBase {Digest(n), true, n, Digest(n), name};
    };
    CShelvedCopyBases::Records records;
    CShelvedCopyBases::Add(records, 1, {Digest(1), true, 1, Digest(1), {}});
    for (uint8_t n = 2; n <= CShelvedCopyBases::KeptPerItem + 2; ++n)
        CShelvedCopyBases::Add(records, 1, named(n, QStringLiteral("s%1").arg(n)));
    EXPECT_TRUE(CShelvedCopyBases::Crowded(records, 1));
    EXPECT_FALSE(CShelvedCopyBases::Crowded(records, 2));

    CShelvedCopyBases::Prune(records, 1, {});
    EXPECT_EQ(names(records), "s2 s3 s4 s5 s6 s7 s8 s9 s10");
    CShelvedCopyBases::Records gone;
    CShelvedCopyBases::NoteGone(records, 1, {"s2", "S3", "s4", "s5", "s6", "s7", "s8", "s9", "s10"}, gone);
    EXPECT_TRUE(gone.empty() || gone.at(1).empty());
    CShelvedCopyBases::NoteGone(records, 1, {"s3", "s5", "s7", "s9", "s10"}, gone);
    // Written by another client after the list was read: a new s4, and s11.
    CShelvedCopyBases::Add(records, 1, named(40, QStringLiteral("s4")));
    CShelvedCopyBases::Add(records, 1, named(11, QStringLiteral("s11")));
    CShelvedCopyBases::Prune(records, 1, gone);
    EXPECT_EQ(names(records), "s3 s5 s7 s9 s10 s4 s11");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CShelvedCopyBases file(CShelvedCopyBases::PathBesideCache(dir.filePath(QStringLiteral("c.KV"))));
    QString message;
    ASSERT_TRUE(file.Change([&](CShelvedCopyBases::Records& written) { written = records; }, message))
        << message.toStdString();
    CShelvedCopyBases::Records read;
    ASSERT_TRUE(file.Read(read, message)) << message.toStdString();
    EXPECT_EQ(names(read), "s3 s5 s7 s9 s10 s4 s11");
}

// A body's base is known only when every record of that body knows the same one.
TEST(ShelvedCopyBasesTest, ABodysBaseIsKnownOnlyWhenItsRecordsAgree)
{
    CShelvedCopyBases::Records records;
    CShelvedCopyBases::Add(records, 1, {Digest(1), true, 4, Digest(4), QStringLiteral("a")});
    CShelvedCopyBases::Add(records, 1, {Digest(1), true, 4, Digest(4), QStringLiteral("b")});
    CShelvedCopyBases::Add(records, 2, {Digest(1), true, 4, Digest(4), QStringLiteral("a")});
    CShelvedCopyBases::Add(records, 2, {Digest(1), true, 5, Digest(5), QStringLiteral("b")});
    CShelvedCopyBases::Add(records, 3, {Digest(1), false, 0, {}, QStringLiteral("a")});
    struct Case
    {
        const char* name;
        uint64_t itemId;
        uint8_t content;
        uint64_t base; // 0: not known
    };
    const Case cases[] = {
        {"shelved twice from one base", 1, 1, 4},
        {"another body", 1, 2, 0},
        {"shelved from two bases", 2, 1, 0},
        {"shelved with its base not known", 3, 1, 0},
        {"no record of the item", 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CShelvedCopyBase> copy
            = CShelvedCopyBases::KnownBase(records, c.itemId, Digest(c.content));
        EXPECT_EQ(copy ? copy->baseVersion : 0u, c.base);
        if (copy)
            EXPECT_EQ(copy->baseDigest, Digest(static_cast<uint8_t>(c.base)));
    }
}

} // namespace
