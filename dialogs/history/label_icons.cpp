/*
 * Maps a label row's icon index to a standard icon of the application's current Qt style; an index
 * it does not know gives a null icon.
 */
#include "dialogs/history/label_icons.h"

#include <QApplication>
#include <QStyle>

QIcon LabelRowIcon(int index)
{
    QStyle* style = QApplication::style();
    switch (index) {
    case LabelIconKind::File:
        return style->standardIcon(QStyle::SP_FileIcon);
    case LabelIconKind::PinnedFile:
        return style->standardIcon(QStyle::SP_FileLinkIcon);
    case LabelIconKind::Project:
        return style->standardIcon(QStyle::SP_DirIcon);
    case LabelIconKind::Inherited:
        return style->standardIcon(QStyle::SP_DirLinkIcon);
    // Shares its picture with PinnedFile, so the icon alone does not tell the two apart.
    case LabelIconKind::InheritedPinned:
        return style->standardIcon(QStyle::SP_FileLinkIcon);
    default:
        return {};
    }
}
