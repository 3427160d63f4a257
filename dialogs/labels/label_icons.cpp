#include "dialogs/labels/label_icons.h"

#include "dialogs/kit/resource_icons.h"

#include <array>

QIcon LabelRowIcon(int index)
{
    // By index: file, pinned file, project, inherited label, inherited label of a pinned item.
    static constexpr std::array<int, 5> icons = {183, 173, 185, 406, 409};
    if (index < 0 || index >= static_cast<int>(icons.size()))
        return {};
    return ResourceIcons::Icon(icons[static_cast<size_t>(index)]);
}
