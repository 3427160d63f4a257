#include "mainwindow/version_change_tree.h"

#include <QTreeWidget>

#include <functional>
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
    return QStringLiteral("%1  %2->%3").arg(place).arg(row.value2).arg(row.value3);
}

QTreeWidgetItem* Insert(const CBranchLinkArray& rows, QTreeWidget* tree, const QIcon& icon)
{
    if (rows.empty())
        return nullptr;
    std::vector<bool> placed(rows.size(), false);
    const auto fill = [&](int row, QTreeWidgetItem* item) {
        item->setText(0, NodeText(rows[static_cast<size_t>(row)]));
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, row);
        placed[static_cast<size_t>(row)] = true;
        return item;
    };
    const int count = static_cast<int>(rows.size());
    std::function<void(int, QTreeWidgetItem*)> placeChildren = [&](int row, QTreeWidgetItem* parent) {
        int child = rows[static_cast<size_t>(row)].number1;
        while (child > 0 && child < count && !placed[static_cast<size_t>(child)]) {
            placeChildren(child, fill(child, new QTreeWidgetItem(parent)));
            child = rows[static_cast<size_t>(child)].number2;
        }
    };
    QTreeWidgetItem* root = fill(0, new QTreeWidgetItem(tree));
    placeChildren(0, root);
    return root;
}

} // namespace VersionChangeTree
