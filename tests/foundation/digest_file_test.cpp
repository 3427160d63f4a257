/*
 * Checks that the MD4 and MD5 digests of a file equal those of the same bytes in memory, whether
 * the bytes come from the disk or from a body held by the file layer. The fixture's Write puts
 * bytes on the disk through QFile, past the file layer, while some tests write through CLocalFile
 * to get a resident body. Expected values are fixed hex strings or come from InMemory. Since
 * reading a file may itself leave a body behind, the order of the calls matters where a test looks
 * at residency.
 */
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "foundation/md4_digest.h"
#include "foundation/md5_digest.h"
#include "foundation/memory_file_body.h"
#include "tests/support/memory_budget_scope.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

QByteArray Hex(const DigestBytes& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex();
}

// Feeds all bytes in a single Update to the same digest class, so a mismatch with DigestFile
// points at the reading of the file rather than at the algorithm.
template<typename Digest> QByteArray InMemory(const QByteArray& bytes)
{
    Digest digest;
    digest.Update(bytes.constData(), size_t(bytes.size()));
    DigestBytes out;
    digest.Final(out);
    return Hex(out);
}

class DigestFileTest : public ::testing::Test
{
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one. The QFile closes on return, so the bytes are written out
        // before a test uses the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        m_paths.append(path);
        return path;
    }

    // Reading may leave a file's body resident in the file layer; drop it with the folder.
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the bodies go while the folder still
        // exists.
        for (const QString& path : m_paths) {
            ReleaseMemoryFileNoThrow(path);
        }
    }

    // Large enough that a body written through the file layer stays in memory.
    MemoryBudgetScope m_budget {64 << 20};
    QStringList m_paths;

    QTemporaryDir m_folder;
};

TEST_F(DigestFileTest, RfcMessagesFromFiles)
{
    // The empty message checks that a file of length zero gives a digest rather than an error. The
    // last message has 80 bytes, more than one 64-byte block.
    const struct
    {
        const char* message;
        const char* md4;
        const char* md5;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own name, m0.txt, m1.txt and so on, so a body left resident by one
        // case cannot answer for the next.
        const QString path = Write(QStringLiteral("m%1.txt").arg(n++), QByteArray(c.message));
        DigestBytes digest;
        CMD4Digest::DigestFile(path, digest);
        EXPECT_EQ(Hex(digest), c.md4) << c.message;
        CMD5Digest::DigestFile(path, digest);
        EXPECT_EQ(Hex(digest), c.md5) << c.message;
    }
}

TEST_F(DigestFileTest, FilesAroundTheReadSize)
{
    // One byte below 64 KiB, exactly 64 KiB, one byte above, and three times that plus 17, which
    // is 196625 bytes and ends in a short piece.
    for (qsizetype size : {0xFFFF, 0x10000, 0x10001, 3 * 0x10000 + 17}) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i) {
            // The values run 5, 36, 67 and so on, modulo 256, so neighbouring bytes differ and a
            // read that is off by one byte changes the digest.
            bytes[i] = char(i * 31 + 5);
        }
        const QString path = Write(QStringLiteral("s%1.bin").arg(size), bytes);
        DigestBytes digest;
        CMD5Digest::DigestFile(path, digest);
        EXPECT_EQ(Hex(digest), InMemory<CMD5Digest>(bytes)) << size;
        CMD4Digest::DigestFile(path, digest);
        EXPECT_EQ(Hex(digest), InMemory<CMD4Digest>(bytes)) << size;
    }
}

TEST_F(DigestFileTest, MissingFileThrows901AndLeavesTheOutputAlone)
{
    const QString path = m_folder.filePath(QStringLiteral("missing.bin"));
    DigestBytes digest;
    // The pattern would be lost if a digest were written before the missing file is noticed. The
    // comparison at the end covers both digest classes, since both calls are given this array.
    digest.fill(0x5A);
    try {
        CMD5Digest::DigestFile(path, digest);
        FAIL() << "no exception";
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), FileError::FileNotFound);
        EXPECT_TRUE(e.GetErrorMessage().contains(path)) << e.GetErrorMessage().toStdString();
    }
    EXPECT_THROW(CMD4Digest::DigestFile(path, digest), CKVException);
    DigestBytes untouched;
    untouched.fill(0x5A);
    EXPECT_EQ(digest, untouched);
}

TEST_F(DigestFileTest, ReadsAMemoryResidentBodyLikeADiskFile)
{
    const QString path = m_folder.filePath(QStringLiteral("resident.bin"));
    const QByteArray bytes("message digest");
    {
        CLocalFile file;
        OpenLocalFile(path, CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::typeBinary, file);
        file.Write(bytes.constData(), bytes.size());
        // Checked before Close because a file that had gone to the disk would give the same
        // digests and hide that the resident path was not exercised.
        EXPECT_TRUE(file.IsInMemory());
        file.Close();
    }
    DigestBytes digest;
    CMD5Digest::DigestFile(path, digest);
    EXPECT_EQ(Hex(digest), "f96b697d7cb7938d525a2f31aaf161d0");
    CMD4Digest::DigestFile(path, digest);
    EXPECT_EQ(Hex(digest), "d9130a8164549fe818874806e1c7014b");
    // A true result shows that a body was still held after both digests, so reading did not drop
    // it.
    EXPECT_TRUE(ReleaseMemoryFileNoThrow(path));
}

TEST_F(DigestFileTest, ADigestOnceReadsTheResidentBodyOrTheDiskFileAndMakesNoBody)
{
    // Resident: the body, which is not on the disk yet, is what is digested.
    const QString resident = m_folder.filePath(QStringLiteral("resident.bin"));
    {
        CLocalFile file;
        OpenLocalFile(
            resident, CLocalFile::modeCreate | CLocalFile::modeWrite | CLocalFile::typeBinary, file);
        file.Write("abc", 3);
        file.Close();
    }
    DigestBytes digest;
    CMD5Digest::DigestFileOnce(resident, digest);
    EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(ReleaseMemoryFileNoThrow(resident));

    // On disk only: the same digest as a read through a body, and no body is left behind.
    QByteArray bytes(3 * 0x10000 + 17, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 5);
    const QString onDisk = Write(QStringLiteral("disk.bin"), bytes);
    // DigestFileOnce has to come before DigestFile here, because the latter leaves a body that
    // would spoil the check for none.
    CMD5Digest::DigestFileOnce(onDisk, digest);
    EXPECT_EQ(Hex(digest), InMemory<CMD5Digest>(bytes));
    EXPECT_EQ(LookupResidentBody(onDisk), nullptr);
    CMD5Digest::DigestFile(onDisk, digest);
    // This is the counter-check: the file does fit in the budget, so the missing body above comes
    // from DigestFileOnce and not from a lack of room.
    EXPECT_NE(LookupResidentBody(onDisk), nullptr) << "the budget takes a file read the other way";
}

TEST_F(DigestFileTest, FileOpenForWritingElsewhereThrows910)
{
    const QString path = Write(QStringLiteral("busy.bin"), QByteArray("abc"));
    CLocalFile writer;
    // The writer denies nothing to others, yet the digest is refused, so the refusal comes from
    // the digest's own open, which does not accept a file that is being written.
    OpenLocalFile(
        path, CLocalFile::modeWrite | CLocalFile::modeNoTruncate | CLocalFile::shareDenyNone, writer);
    DigestBytes digest;
    try {
        CMD5Digest::DigestFile(path, digest);
        FAIL() << "no exception";
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), FileError::SharingViolation);
    }
    // Once the writer is gone the same call succeeds, which ties the error to the open handle. The
    // digest of "abc" also shows that the open for writing kept the content.
    writer.Close();
    CMD5Digest::DigestFile(path, digest);
    EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
