/*
 * Loads both sides into trees, walks the trees together and records what it finds as pairs of
 * rows, then settles which files differ. Compare drives the work: CompareFolderPair, MergeChildren
 * and InBoth call one another down the tree, while files present on both sides are only queued in
 * m_filePairs. CheckFilePairs then compares the contents of the queued files and writes the final
 * status into their rows. GetResults only filters the finished rows, so it needs an earlier
 * Compare but can be repeated under other options.
 */
#include "compare/project_compare.h"

#include "compare/file_content_check.h"
#include "compare/parallel_jobs.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {
// Local files are read by at most this many threads at once: enough to keep a disk's queue and the
// digests busy, few enough not to crowd a shared machine.
constexpr unsigned kMostLocalReaders = 4;

size_t LocalReaders()
{
    // The standard lets hardware_concurrency return 0 for an unknown count; the lower bound makes
    // that 1, while 2 stays 2 and 16 becomes 4.
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostLocalReaders);
}
} // namespace

CProjectCompare::CProjectCompare(const CCompareSide& compareSide, const CCompareSide& toSide, bool recursive,
    bool onlyInCompare, bool onlyInTo, bool differentInBoth, bool sameInBoth,
    std::unique_ptr<CCompareSideLoader> loader)
    : m_compareSide(compareSide)
    , m_toSide(toSide)
    , m_filter {recursive, onlyInCompare, onlyInTo, differentInBoth, sameInBoth}
    , m_loader(std::move(loader))
{ }

int CProjectCompare::Compare(QString& error)
{
    // Old rows go before anything is loaded, so a failed load leaves no earlier result to hand
    // out. m_filePairs points into m_rows and has to be emptied along with it.
    m_treeA.RemoveAll();
    m_treeB.RemoveAll();
    m_rows.RemoveAll();
    m_filePairs.clear();
    m_differenceCount = 0;

    int result = LoadSide(m_compareSide, m_treeA, error);
    if (result != 0) {
        return result;
    }
    result = LoadSide(m_toSide, m_treeB, error);
    if (result != 0) {
        return result;
    }
    CFileRecord rootA;
    CFileRecord rootB;
    if (m_treeA.GetRoot(rootA, error) != 0 || m_treeB.GetRoot(rootB, error) != 0) {
        return 1;
    }
    // Set before the files are checked, because CheckFilePairs may replace it with a failure's
    // reason. The return value is still 0 then, so such a failure shows in the text and not in the
    // code.
    error = QStringLiteral("Completed!");
    CompareFolderPair(nullptr, rootA, rootB, error);
    CheckFilePairs(error);
    return 0;
}

int CProjectCompare::LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error)
{
    if (!m_loader) {
        error = QStringLiteral("No loader for the comparison sides!");
        return 1;
    }
    return m_loader->LoadSide(side, tree, error);
}

int CProjectCompare::GetResults(
    CCompareSideResult& compareResult, CCompareSideResult& toResult, QString* error)
{
    compareResult.side = m_compareSide;
    toResult.side = m_toSide;
    compareResult.rows.clear();
    toResult.rows.clear();
    if (!m_rows.HasRoot()) {
        m_differenceCount = 0;
        if (error != nullptr) {
            *error = QStringLiteral("Result Does not exists");
        }
        return 1;
    }
    m_differenceCount = m_rows.GetRows(m_filter, compareResult.rows, toResult.rows);
    return 0;
}

void CProjectCompare::CompareFolderPair(
    Node* parent, const CFileRecord& recordA, const CFileRecord& recordB, QString& error)
{
    Node* pair = AddRowPair(parent, recordA, recordB, DiffStatusSame);
    if (pair == nullptr) {
        return;
    }
    // A level the trees cannot list is compared as having no children.
    QString ignored;
    CFileRecordArray childrenA;
    CFileRecordArray childrenB;
    m_treeA.GetChildren(recordA.path, childrenA, ignored);
    m_treeB.GetChildren(recordB.path, childrenB, ignored);
    MergeChildren(*pair, childrenA, childrenB, error);
}

// A merge of two sorted lists: the smaller name has no partner on the other side and gets a row of
// its own. With a, c against b, c the rows are a (compare only), b (to only), c (both). Both
// arrays must already be in the order of CompareNames, or a name held by both sides could come out
// as missing from each.
void CProjectCompare::MergeChildren(
    Node& pair, CFileRecordArray& childrenA, CFileRecordArray& childrenB, QString& error)
{
    for (CFileRecord& item : childrenA) {
        item.text = pair.rowA.record.path; // the parent path
    }
    for (CFileRecord& item : childrenB) {
        item.text = pair.rowB.record.path;
    }
    size_t a = 0;
    size_t b = 0;
    while (a < childrenA.size() && b < childrenB.size()) {
        const int order = CompareNames(childrenA[a].name, childrenB[b].name);
        if (order < 0) {
            OnlyInCompare(pair, childrenA[a++]);
        } else if (order > 0) {
            OnlyInTo(pair, childrenB[b++]);
        } else {
            InBoth(pair, childrenA[a++], childrenB[b++], error);
        }
    }
    for (; a < childrenA.size(); ++a) {
        OnlyInCompare(pair, childrenA[a]);
    }
    for (; b < childrenB.size(); ++b) {
        OnlyInTo(pair, childrenB[b]);
    }
}

// With a local side, "Readme" and "README" fold to equal but the exact comparison separates them,
// giving two one-sided rows; between two server sides the result is 0 and they pair up.
int CProjectCompare::CompareNames(const QString& a, const QString& b) const
{
    // Consistent with the item trees' order: case-insensitive first, exact among names equal so.
    const int folded = a.compare(b, Qt::CaseInsensitive);
    const bool exact = !(m_compareSide.IsServerSide() && m_toSide.IsServerSide());
    if (folded != 0 || !exact) {
        return folded;
    }
    return a.compare(b, Qt::CaseSensitive);
}

// A folder found on one side only gets this single row; its children are not walked.
void CProjectCompare::OnlyInCompare(Node& pair, const CFileRecord& itemA)
{
    CFileRecord missing;
    missing.kind = itemA.kind;
    missing.text = pair.rowB.record.path;
    AddRowPair(&pair, itemA, missing, DiffStatusOnlyInCompare);
}

void CProjectCompare::OnlyInTo(Node& pair, const CFileRecord& itemB)
{
    CFileRecord missing;
    // AddRowPair chooses between file and folder text by the compare side's kind, so the empty
    // placeholder must carry the kind of the item it stands opposite.
    missing.kind = itemB.kind;
    missing.text = pair.rowA.record.path;
    AddRowPair(&pair, missing, itemB, DiffStatusOnlyInTo);
}

void CProjectCompare::InBoth(Node& pair, const CFileRecord& itemA, const CFileRecord& itemB, QString& error)
{
    // Kind 0 is a folder, anything else a file. A file and a folder of the same name are not
    // compared: each gets a row with nothing opposite.
    const bool fileA = itemA.kind != 0;
    const bool fileB = itemB.kind != 0;
    if (fileA && fileB) {
        m_filePairs.push_back(AddRowPair(&pair, itemA, itemB, DiffStatusDifferent)); // until checked
    } else if (!fileA && !fileB) {
        CompareFolderPair(&pair, itemA, itemB, error);
    } else {
        OnlyInCompare(pair, itemA);
        OnlyInTo(pair, itemB);
    }
}

void CProjectCompare::CheckFilePairs(QString& error)
{
    // Each job writes only the verdict at its own index and merely reads the rows, so no lock is
    // needed. Statuses and error are set afterwards on the calling thread, in walk order, which
    // keeps the outcome independent of thread timing.
    std::vector<CContentVerdict> verdicts(m_filePairs.size());
    const bool readsLocalFiles = !m_compareSide.IsServerSide() || !m_toSide.IsServerSide();
    RunParallelJobs(m_filePairs.size(), readsLocalFiles ? LocalReaders() : 1, [&](size_t index) {
        const Node& pair = *m_filePairs[index];
        verdicts[index] = CheckFileContents(m_compareSide, pair.rowA.record, m_toSide, pair.rowB.record);
    });
    for (size_t index = 0; index < m_filePairs.size(); ++index) {
        Node& pair = *m_filePairs[index];
        const CContentVerdict& verdict = verdicts[index];
        pair.rowA.status = pair.rowB.status = verdict.equal ? DiffStatusSame : DiffStatusDifferent;
        // As when the files are read one after another, the last failure's reason is what stays.
        if (!verdict.failure.isEmpty())
            error = verdict.failure;
    }
    m_filePairs.clear();
}

CDiffRowTree::Node* CProjectCompare::AddRowPair(
    Node* parent, const CFileRecord& recordA, const CFileRecord& recordB, int32_t status)
{
    CDiffRow rowA {recordA, {}, status};
    CDiffRow rowB {recordB, {}, status};
    // Files are shown by name, folders by path. An item missing on one side has an empty record
    // there, so its text is empty too.
    if (recordA.kind != 0) {
        rowA.text = recordA.name;
        rowB.text = recordB.name;
    } else {
        rowA.text = recordA.path;
        const bool nameOnly = m_toSide.IsServerSide() && status == DiffStatusOnlyInTo;
        rowB.text = nameOnly ? recordB.name : recordB.path;
    }
    return m_rows.AddPair(parent, std::move(rowA), std::move(rowB));
}
