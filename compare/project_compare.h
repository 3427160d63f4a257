#pragma once

#include "compare/compare_side.h"
#include "compare/compare_side_loader.h"
#include "compare/diff_row_tree.h"
#include "compare/directory_struct.h"
#include "foundation/comparison_records.h"

#include <QString>

#include <memory>
#include <vector>

// One side's share of a comparison result: the side and its rows, aligned with the other side's.
struct CCompareSideResult
{
    CCompareSide side;
    CDiffRowArray rows;
};

// Compares two sides (local folders or server projects) item by item, recursively, and hands out two
// aligned row lists filtered by the current options. Files are compared by their MD5 digests: a
// server file's comes with its record, a local file's is computed from its contents
// (compare/file_content_check.h). The files found on both sides are checked once the trees have
// been walked, local ones on a few threads at once; Compare returns when all are checked.
//
// Names are matched without regard to case when both sides are server projects, as the server does;
// as soon as one side is a local folder they are matched exactly, since local names are
// case-sensitive.
class CProjectCompare
{
public:
    CProjectCompare(const CCompareSide& compareSide, const CCompareSide& toSide, bool recursive,
        bool onlyInCompare, bool onlyInTo, bool differentInBoth, bool sameInBoth,
        std::unique_ptr<CCompareSideLoader> loader);
    CProjectCompare(const CProjectCompare&) = delete;
    CProjectCompare& operator=(const CProjectCompare&) = delete;

    // Loads both sides and compares them. 0, or the first failing code with its text in error.
    int Compare(QString& error);
    // The rows of the last successful comparison under the current options; 1 ("Result Does not
    // exists" in error, when given) when there is none.
    int GetResults(CCompareSideResult& compareResult, CCompareSideResult& toResult, QString* error = nullptr);
    // The difference rows counted by the last GetResults.
    int GetDifferenceCount() const { return m_differenceCount; }

    // Options take effect at the next GetResults; no new comparison is needed.
    void SetRecursive(bool value) { m_filter.recursive = value; }
    void SetShowFilesOnlyInCompareLocation(bool value) { m_filter.onlyInCompare = value; }
    void SetShowFilesOnlyInToLocation(bool value) { m_filter.onlyInTo = value; }
    void SetShowFilesDiffInBothPlaces(bool value) { m_filter.differentInBoth = value; }
    void SetShowFilesSameInBothPlaces(bool value) { m_filter.sameInBoth = value; }

private:
    using Node = CDiffRowTree::Node;

    int LoadSide(const CCompareSide& side, DirectoryStruct& tree, QString& error);
    void CompareFolderPair(
        Node* parent, const CFileRecord& recordA, const CFileRecord& recordB, QString& error);
    void MergeChildren(Node& pair, CFileRecordArray& childrenA, CFileRecordArray& childrenB, QString& error);
    void OnlyInCompare(Node& pair, const CFileRecord& itemA);
    void OnlyInTo(Node& pair, const CFileRecord& itemB);
    void InBoth(Node& pair, const CFileRecord& itemA, const CFileRecord& itemB, QString& error);
    void CheckFilePairs(QString& error);
    Node* AddRowPair(Node* parent, const CFileRecord& recordA, const CFileRecord& recordB, int32_t status);
    int CompareNames(const QString& a, const QString& b) const;

    CCompareSide m_compareSide;
    CCompareSide m_toSide;
    int m_differenceCount = 0;
    CDiffRowFilter m_filter;
    DirectoryStruct m_treeA;
    DirectoryStruct m_treeB;
    CDiffRowTree m_rows;
    std::vector<Node*> m_filePairs; // files on both sides, in the walk's order, while Compare runs
    std::unique_ptr<CCompareSideLoader> m_loader;
};
