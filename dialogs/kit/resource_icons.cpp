/*
 * Turns icon resource ids into QIcon objects by loading the paths IconResourcePath gives, adding a
 * second picture for project nodes that are selected.
 */
#include "dialogs/kit/resource_icons.h"

#include "resources/icon_resources.h"

namespace ResourceIcons {

namespace {
constexpr int ProjectIcon = 185;
constexpr int SelectedProjectIcon = 186;
} // namespace

QIcon Icon(int iconId)
{
    return QIcon(IconResourcePath(iconId));
}

QIcon ProjectNode()
{
    QIcon icon(IconResourcePath(ProjectIcon));
    icon.addFile(IconResourcePath(SelectedProjectIcon), {}, QIcon::Selected);
    return icon;
}

} // namespace ResourceIcons
