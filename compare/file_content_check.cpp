#include "compare/file_content_check.h"

#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_digest.h"
#include "foundation/local_file_ops.h"
#include "foundation/md5_digest.h"

namespace {

constexpr uint32_t kReadOnce = CLocalFile::modeRead | CLocalFile::shareDenyWrite | CLocalFile::typeBinary
    | CLocalFile::modeReadThrough;

// Runs a step on local files; false, with the reason in failure, when it throws.
template<typename Step> bool Attempt(QString& failure, Step step)
{
    try {
        step();
        return true;
    } catch (const CKVException& e) {
        failure = e.GetErrorMessage();
    } catch (...) {
        failure = QStringLiteral("Unknown Error when getting local file MD5!");
    }
    return false;
}

// One side's digest: a server file's from its record, a local file's from its contents.
bool SideDigest(const CCompareSide& side, const CFileRecord& item, DigestBytes& digest, QString& failure)
{
    if (side.IsServerSide()) {
        digest = item.digest;
        return true;
    }
    const bool read = Attempt(failure, [&] { CMD5Digest::DigestFileOnce(item.path, digest); });
    ReleaseMemoryFileNoThrow(item.path);
    return read;
}

// Opens a local file to read it once; its length into length.
void OpenToReadOnce(const QString& path, CLocalFile& file, uint64_t& length)
{
    OpenLocalFile(path, kReadOnce, file);
    length = file.GetLength();
}

// Two local files are both opened before either is read, so that a difference in length spares
// reading them. Fills verdict; true when the side-B file was tried. Both files are closed on return.
bool CompareLocalFiles(const QString& pathA, const QString& pathB, CContentVerdict& verdict)
{
    CLocalFile fileA;
    CLocalFile fileB;
    uint64_t lengthA = 0;
    uint64_t lengthB = 0;
    QString& failure = verdict.failure;
    if (!Attempt(failure, [&] { OpenToReadOnce(pathA, fileA, lengthA); }))
        return false;
    if (!Attempt(failure, [&] { OpenToReadOnce(pathB, fileB, lengthB); }))
        return true;
    DigestBytes digestA {};
    DigestBytes digestB {};
    verdict.equal = lengthA == lengthB
        && Attempt(failure, [&] { DigestOpenLocalFile<CMD5Digest>(fileA, digestA); })
        && Attempt(failure, [&] { DigestOpenLocalFile<CMD5Digest>(fileB, digestB); }) && digestA == digestB;
    return true;
}

// The bodies of both files are released once both are closed (the two may be one path).
CContentVerdict CheckLocalPair(const QString& pathA, const QString& pathB)
{
    CContentVerdict verdict;
    const bool triedB = CompareLocalFiles(pathA, pathB, verdict);
    ReleaseMemoryFileNoThrow(pathA);
    if (triedB)
        ReleaseMemoryFileNoThrow(pathB);
    return verdict;
}

} // namespace

CContentVerdict CheckFileContents(
    const CCompareSide& sideA, const CFileRecord& itemA, const CCompareSide& sideB, const CFileRecord& itemB)
{
    if (!sideA.IsServerSide() && !sideB.IsServerSide())
        return CheckLocalPair(itemA.path, itemB.path);
    CContentVerdict verdict;
    DigestBytes digestA {};
    DigestBytes digestB {};
    verdict.equal = SideDigest(sideA, itemA, digestA, verdict.failure)
        && SideDigest(sideB, itemB, digestB, verdict.failure) && digestA == digestB;
    return verdict;
}
