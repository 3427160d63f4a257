// Gallery pages of the small dialogs no family file shows: the name prompts of the Options sheet's
// File Types page.
#include "app/gallery/gallery_page.h"
#include "dialogs/compare/file_group_name_dialog.h"

#include <QLineEdit>

namespace {

bool FileTypeName(
    const QDir& folder, CFileGroupNameDialog::Mode mode, const QString& typed, const QString& name)
{
    CFileGroupNameDialog dialog(mode, nullptr);
    if (auto* edit = dialog.findChild<QLineEdit*>(CKVDialog::ControlName(1010)))
        edit->setText(typed);
    return SaveGalleryPicture(dialog, folder, name);
}

const CGalleryPages pages {
    {QStringLiteral("file_types_add_group"),
        [](const QDir& f) {
            return FileTypeName(f, CFileGroupNameDialog::Mode::Group, QStringLiteral("Web Pages"),
                QStringLiteral("file_types_add_group"));
        }},
    {QStringLiteral("file_types_add_type"),
        [](const QDir& f) {
            return FileTypeName(f, CFileGroupNameDialog::Mode::Type, QStringLiteral("html"),
                QStringLiteral("file_types_add_type"));
        }},
};

} // namespace
