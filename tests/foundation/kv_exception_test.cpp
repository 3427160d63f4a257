/*
 * Checks how error codes and errno values become exceptions, and how a file's read-only state is
 * cleared. An errno value is first mapped to a file error code, with the path deciding in one
 * case, and the code then selects the text. The mapping is tested from a table, the texts by
 * catching what is thrown, and the mode changes on real files in a temporary folder.
 */
#include "foundation/kv_exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <utility>

#include <sys/stat.h>

TEST(KVException, MessageCarriesCodeTextAndPath)
{
    try {
        ThrowFileError(FileError::SharingViolation, QStringLiteral("/tmp/x"));
        // Reached only if the call above returns; without it a missing exception would pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), 910);
        EXPECT_EQ(e.GetErrorMessage(),
            QStringLiteral("The process cannot access the file because it is being used by another "
                           "process File: /tmp/x"));
    }
}

TEST(KVException, CodeZeroThrowsNothing)
{
    // Code 0 means no error, so both calls return normally and can be made without checking the
    // code first.
    EXPECT_NO_THROW(ThrowFileError(0));
    EXPECT_EQ(ThrowErrnoFileError(0, QStringLiteral("/x")), 0);
}

TEST(KVException, TextOfCodesOutsideTheTableIsGeneral)
{
    EXPECT_EQ(GetFileErrorText(2), QStringLiteral("Not enough storage is available to process this command"));
    // Numbers in the gaps and just past the end of the known codes must fall back to the general
    // text, not to a neighbour's.
    for (int code : {0, 3, 700, 900, 916})
        EXPECT_EQ(GetFileErrorText(code), QStringLiteral("General error")) << code;
    try {
        ThrowFileError(700);
        FAIL() << "no exception";
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), 700);
        // Without a path the message ends after the text and has no File: part.
        EXPECT_EQ(e.GetErrorMessage(), QStringLiteral("General error"));
    }
}

TEST(KVException, ErrnoMapping)
{
    QTemporaryDir dir;
    const QString inExisting = dir.filePath(QStringLiteral("missing.txt"));
    // ENOENT alone does not tell whether the file or its folder is missing. The mapping looks at
    // the path: an existing folder gives 901, a missing one 902.
    const QString inMissing = dir.filePath(QStringLiteral("nofolder/missing.txt"));
    struct Case
    {
        int errnum;
        QString path;
        int code;
    };
    const Case cases[] = {
        {ENOENT, inExisting, 901},
        {ENOENT, inMissing, 902},
        {ENOTDIR, {}, 902},
        {EMFILE, {}, 903},
        {EACCES, {}, 904},
        {EPERM, {}, 904},
        {EROFS, {}, 904},
        {EBADF, {}, 901},
        {EBUSY, {}, 904},
        {ETXTBSY, {}, 910},
        {EWOULDBLOCK, {}, 910},
        {EXDEV, {}, 902},
        {ENOLCK, {}, 911},
        {ESPIPE, {}, 908},
        {ENOMEM, {}, 1},
        {ENOTEMPTY, {}, 906},
        {EIO, {}, 909},
        {ENOSPC, {}, 912},
        {EDQUOT, {}, 912},
        {EINVAL, {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapErrnoToFileError(c.errnum, c.path), c.code) << c.errnum;
}

TEST(KVException, UnmappedErrnoThrowsTheSystemText)
{
    try {
        // EINVAL has no file error of its own. It maps to the general code 1, and the system's
        // text is used so that the cause is not lost.
        ThrowErrnoFileError(EINVAL, QStringLiteral("/p"));
        FAIL() << "no exception";
    } catch (const CKVException& e) {
        EXPECT_EQ(e.Code(), 1);
        EXPECT_EQ(e.GetErrorMessage(), QStringLiteral("Invalid argument File: /p"));
    }
}

// A read-only file system is still a refused access by its code, but its text says why.
TEST(KVException, TextsOfRefusedAccessSayWhy)
{
    const std::pair<int, QString> cases[] = {
        {EROFS, QStringLiteral("The folder is read-only (a read-only file system) File: /p")},
        {EACCES, QStringLiteral("Access is denied File: /p")},
    };
    for (const auto& [errnum, text] : cases) {
        try {
            ThrowErrnoFileError(errnum, QStringLiteral("/p"));
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << "no exception for " << errnum;
        } catch (const CKVException& e) {
            EXPECT_EQ(e.Code(), 904) << errnum;
            EXPECT_EQ(e.GetErrorMessage(), text) << errnum;
        }
    }
}

TEST(KVException, ClearReadOnlyAddsTheOwnersWriteBitOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".hidden-ro"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray native = QFile::encodeName(path);
    auto modeOf = [&] {
        struct stat st
        { };
        EXPECT_EQ(::stat(native.constData(), &st), 0);
        return st.st_mode & 0777;
    };

    ASSERT_EQ(::chmod(native.constData(), 0444), 0);
    bool exists = false;
    ClearReadOnlyIfExists(path, &exists);
    EXPECT_TRUE(exists);
    // 0444 plus the owner's write bit 0200 is 0644; the group and others gain nothing.
    EXPECT_EQ(modeOf(), 0644u);

    // A writable file keeps its mode, whatever it is.
    ASSERT_EQ(::chmod(native.constData(), 0604), 0);
    ClearReadOnly(path);
    EXPECT_EQ(modeOf(), 0604u);

    const QString missing = dir.filePath(QStringLiteral("missing"));
    EXPECT_NO_THROW(ClearReadOnly(missing));
    // The flag is still true from the first file, so the call must write false for a missing one.
    ClearReadOnlyIfExists(missing, &exists);
    EXPECT_FALSE(exists);
}
