/*
 * Builds the Links window and fills its list once, in the constructor, from the links it is given;
 * Lines reads the texts back from the list.
 */
#include "dialogs/history/links_dialog.h"

#include "foundation/global_functions.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

CDialogLinks::CDialogLinks(const QString& itemPath, const CShareLinkArray& links, QWidget* parent)
    : CKVDialog(TemplateId, QSize(250, 120), parent)
{
    setWindowTitle(QStringLiteral("Links for ") + itemPath);
    Add<QLabel>(0, 7, 7, 60, 8, QStringLiteral("Projects:"));
    m_list = Add<QListWidget>(1370, 7, 18, 180, 95);
    // Sorting is switched on before the rows go in, so each added line takes its sorted place and
    // Lines returns them in the order shown.
    m_list->setSortingEnabled(true);
    auto* close = MakeButton(1184, QStringLiteral("Close"), true);
    auto* help = MakeButton(1048, QStringLiteral("Help"));
    Place(close, 193, 7, 50, 14);
    Place(help, 193, 25, 50, 14);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CDialogLinks::RequestHelp);
    if (links.empty())
        m_list->addItem(CGlobalFunctions::GetParentPath(itemPath));
    for (const CShareLink& link : links) {
        // projectPath is treated as the path of the item inside the sharing project, so its parent
        // is the project to show.
        QString line = CGlobalFunctions::GetParentPath(link.projectPath);
        if (link.deleted != 0)
            line += QStringLiteral("  (Deleted in this project)");
        m_list->addItem(line);
    }
}

QStringList CDialogLinks::Lines() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->item(i)->text();
    return lines;
}
