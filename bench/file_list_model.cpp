// The file list's model and the project tree at size: filling and sorting 5,000 and 50,000 files
// against a QStandardItemModel filled with the same cell texts and sorted by the same column (the peer),
// the memory per row of each, and expanding a project of 5,000 and 50,000 sub-projects (time, and memory
// per node with the view's own bookkeeping). Ratios above 1.0 mean our code is slower than the peer.

#include "mainwindow/file_list_model.h"
#include "mainwindow/project_tree_view.h"
#include "workspace/directory_cache.h"

#include "bench_support.h"

#include <QApplication>
#include <QStandardItemModel>

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

std::vector<CFileListColumnSpec> AllColumns()
{
    std::vector<CFileListColumnSpec> columns;
    for (const char* title : {"Name", "User", "Check Out Folder", "Remote Date", "Server Version",
             "Remote Size", "Check In Date", "Extension", "Local Version", "Status"}) {
        CFileListColumnSpec spec;
        FileListRows::FindColumnByTitle(QString::fromLatin1(title), spec);
        columns.push_back(spec);
    }
    return columns;
}

std::vector<CFileListRow> SampleRows(int count)
{
    std::mt19937 rng(7);
    std::vector<CFileListRow> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CFileListRow row;
        row.name = QStringLiteral("file_%1.%2").arg(rng() % 1000000).arg(i % 3 == 0 ? "cpp" : "h");
        row.userText = i % 10 == 0 ? QStringLiteral("alice") : QString();
        row.remoteDate = 133'500'000'000'000'000ULL + rng() % 10'000'000'000'000ULL;
        row.checkInDate = row.remoteDate;
        row.serverVersion = rng() % 50 + 1;
        row.localVersion = row.serverVersion;
        row.size = rng() % 10'000'000;
        row.status = static_cast<ELocalStatus>(i % 5);
        rows.push_back(row);
    }
    return rows;
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

void FillOurs(CFileListModel& model, const std::vector<CFileListColumnSpec>& columns,
    const std::vector<CFileListRow>& rows)
{
    model.Reset(columns, rows);
    model.SortRows(0, true, 0);
}

// The peer holds the texts the list shows, one item per cell, as a plain Qt list would.
void FillPeer(QStandardItemModel& model, const std::vector<CFileListColumnSpec>& columns,
    const std::vector<CFileListRow>& rows)
{
    model.clear();
    model.setColumnCount(static_cast<int>(columns.size()));
    for (const CFileListRow& row : rows) {
        QList<QStandardItem*> items;
        items.reserve(static_cast<qsizetype>(columns.size()));
        for (const CFileListColumnSpec& column : columns)
            items.append(new QStandardItem(FileListRows::CellText(row, column.content)));
        model.appendRow(items);
    }
    model.sort(0, Qt::AscendingOrder);
}

// The peer takes minutes at 50,000 rows (one notification per appended row and its own sort), so
// at that size only our model is measured and its growth from 5,000 is reported.
void FileListAt(int count, bool withPeer)
{
    const std::vector<CFileListColumnSpec> columns = AllColumns();
    const std::vector<CFileListRow> rows = SampleRows(count);
    const double ours = bench::BestOf(3, [&] {
        CFileListModel model;
        FillOurs(model, columns, rows);
    });
    if (!withPeer) {
        size_t before = HeapInUse();
        auto model = std::make_unique<CFileListModel>();
        FillOurs(*model, columns, SampleRows(count));
        std::printf("fill and sort %6d files: ours %.3f s, memory per row %.0f B\n", count, ours,
            static_cast<double>(HeapInUse() - before) / count);
        return;
    }
    const double theirs = bench::BestOf(3, [&] {
        QStandardItemModel model;
        FillPeer(model, columns, rows);
    });
    std::printf("fill and sort %6d files: ours %.3f s, QStandardItemModel %.3f s, ratio %.2f\n", count, ours,
        theirs, ours / theirs);
    bench::Summary("file list fill and sort, 5,000 files", "QStandardItemModel", ours / theirs, "<= 1.0");

    size_t before = HeapInUse();
    auto ourModel = std::make_unique<CFileListModel>();
    FillOurs(*ourModel, columns, SampleRows(count));
    const double ourBytes = static_cast<double>(HeapInUse() - before) / count;
    before = HeapInUse();
    auto peerModel = std::make_unique<QStandardItemModel>();
    FillPeer(*peerModel, columns, rows);
    const double peerBytes = static_cast<double>(HeapInUse() - before) / count;
    std::printf("memory per row at %6d: ours %.0f B, QStandardItemModel %.0f B, ratio %.2f\n", count,
        ourBytes, peerBytes, ourBytes / peerBytes);
}

void TreeExpansionAt(int count)
{
    CDirectoryCache cache(QStringLiteral("$/"));
    cache.AddProject(QStringLiteral("$/"), QStringLiteral("Big"));
    cache.SetItemsRead(QStringLiteral("$/"));
    for (int i = 0; i < count; ++i)
        cache.AddProject(QStringLiteral("$/Big"), QStringLiteral("project_%1").arg(i));
    cache.SetItemsRead(QStringLiteral("$/Big"));
    CProjectTreeServices services;
    services.cache = [&cache] { return &cache; };
    services.loggedIn = [] { return true; };
    CProjectTreeView tree(services);
    // Shown, and asked for the last row's rectangle, the view lays the new rows out as on screen.
    tree.resize(300, 600);
    tree.show();
    tree.FillProjectTree(QStringLiteral("$/"));
    CProjectTreeNode* big = tree.FindItemByPath(QStringLiteral("$/Big"), false);
    tree.collapse(big->index());
    tree.Model().RemoveAllChildren(big);
    const size_t before = HeapInUse();
    tree.expand(big->index());
    tree.visualRect(big->child(big->rowCount() - 1)->index());
    const double bytesPerNode = static_cast<double>(HeapInUse() - before) / count;
    const double seconds = bench::BestOf(3, [&] {
        tree.collapse(big->index());
        tree.expand(big->index());
        tree.visualRect(big->child(big->rowCount() - 1)->index());
    });
    std::printf(
        "expand a project of %6d sub-projects: %.3f s (%.2f us per node), %.0f B per node (with the view)\n",
        count, seconds, seconds * 1e6 / count, bytesPerNode);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    FileListAt(5000, true);
    FileListAt(50000, false);
    for (const int count : {5000, 50000})
        TreeExpansionAt(count);
    return 0;
}
