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
// known, a body shelved again in place of its older record, and only the newest few per item.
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
            CShelvedCopyBases::Add(records, bigId, {Digest(1), true, 0xFFFFFFFFFFFFFFF0ull, Digest(2)});
            CShelvedCopyBases::Add(records, 7, {Digest(3), false, 5, Digest(4)});
            for (uint8_t body = 10; body < 10 + CShelvedCopyBases::KeptPerItem + 2; ++body)
                CShelvedCopyBases::Add(records, 8, {Digest(body), true, body, Digest(body)});
            CShelvedCopyBases::Add(records, 8, {Digest(12), true, 99, Digest(99)});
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

} // namespace
