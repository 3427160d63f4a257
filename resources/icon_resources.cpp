/*
 * Maps icon ids to resource paths and groups them into fixed lists whose positions serve as image
 * numbers: toolbar image 4, for instance, is MenuImageListA()[4], icon 439, stored as
 * ":/icons/439.png".
 */
#include "resources/icon_resources.h"

#include "resources/command_ids.h"

#include <array>

QString IconResourcePath(int iconId)
{
    return QStringLiteral(":/icons/%1.png").arg(iconId);
}

std::span<const int> MenuImageListA()
{
    // Static storage keeps the returned span valid after the call; inserting an id shifts the
    // image numbers after it.
    static constexpr std::array<int, 21> icons = {436, 429, 172, 437, 439, 458, 441, 442, 187, 444, 445, 446,
        447, 460, 431, 454, 455, 456, 457, 546, 547};
    return icons;
}

std::span<const int> MenuImageListB()
{
    static constexpr std::array<int, 1> icons = {461};
    return icons;
}

std::span<const int> FileListImageIds()
{
    static constexpr std::array<int, 9> icons = {183, 173, 187, 174, 193, 184, 189, 355, 356};
    return icons;
}

int PaneIconId(int paneId)
{
    switch (paneId) {
    case PaneId::ProjectTree:
        return IconId::ProjectTree;
    case PaneId::Output:
        return IconId::Output;
    case PaneId::PendingCheckins:
        return IconId::PendingCheckins;
    default:
        return 0;
    }
}
