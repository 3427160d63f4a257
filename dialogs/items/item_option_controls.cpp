/*
 * Supplies the entries of the shared drop-down lists, whose order matters because the dialogs
 * store the selected position and not the text.
 */
#include "dialogs/items/item_option_controls.h"

#include <QComboBox>

namespace ItemOptionLists {

QStringList ReplaceWritable()
{
    return {
        QStringLiteral("Ask"), QStringLiteral("Replace"), QStringLiteral("Skip"), QStringLiteral("Merge")};
}

QStringList SetFileTime()
{
    return {QStringLiteral("Current"), QStringLiteral("Modification"), QStringLiteral("Check In")};
}

QStringList EndOfLine()
{
    return {QStringLiteral("Native"), QStringLiteral("Windows(\\r\\n)"), QStringLiteral("Unix(\\n)"),
        QStringLiteral("Mac(\\r)")};
}

QStringList LocalCopy()
{
    return {QStringLiteral("Leave"), QStringLiteral("Replace"), QStringLiteral("Delete")};
}

} // namespace ItemOptionLists

void SelectListIndex(QComboBox* list, int index)
{
    // With no selection currentIndex gives -1, so a replaceWritable of 0 or 9 is shown as blank
    // and comes back as 0.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}
