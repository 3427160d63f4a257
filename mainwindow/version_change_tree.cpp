#include "mainwindow/version_change_tree.h"

#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace VersionChangeTree {

QString NodeText(const CBranchLink& row)
{
    QString place = QStringLiteral("** deleted **");
    if (row.flag == 0) {
        const qsizetype cut = row.projectPath.lastIndexOf(u'/');
        place = cut < 0 ? QString() : row.projectPath.left(cut);
        if (place == QLatin1String("$"))
            place = QStringLiteral("$/");
    }
    return QStringLiteral("%1  %2->%3").arg(place, QString::number(row.value2), QString::number(row.value3));
}

QTreeWidgetItem* Insert(const CBranchLinkArray& rows, QTreeWidget* tree, const QIcon& icon)
{
    if (rows.empty())
        return nullptr;
    const int count = static_cast<int>(rows.size());
    std::vector<bool> placed(rows.size(), false);
    const auto placeable
        = [&](int row) { return row > 0 && row < count && !placed[static_cast<size_t>(row)]; };
    const auto fill = [&](int row, QTreeWidgetItem* item) {
        item->setText(0, NodeText(rows[static_cast<size_t>(row)]));
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, row);
        placed[static_cast<size_t>(row)] = true;
        return item;
    };
    // The walk keeps its own stack: a chain as long as the reply is must not use one stack frame per
    // level. Each level is a placed row's item and the next of its children still to place.
    struct Level
    {
        QTreeWidgetItem* item;
        int nextChild;
    };
    QTreeWidgetItem* root = fill(0, new QTreeWidgetItem(tree));
    std::vector<Level> levels {{root, rows[0].number1}};
    while (!levels.empty()) {
        const int child = levels.back().nextChild;
        if (!placeable(child)) {
            levels.pop_back();
            continue;
        }
        levels.back().nextChild = rows[static_cast<size_t>(child)].number2;
        // Below the deepest shown level a row joins that level's rows.
        const size_t parentLevel = std::min(levels.size(), MaxDepth) - 1;
        QTreeWidgetItem* item = fill(child, new QTreeWidgetItem(levels[parentLevel].item));
        levels.push_back({item, rows[static_cast<size_t>(child)].number1});
    }
    return root;
}

} // namespace VersionChangeTree
