#pragma once

#include <QIcon>

// The program's own painted icons (resources/icon_resources.h) as the dialogs show them.
namespace ResourceIcons {

// The icon of a resource id.
QIcon Icon(int iconId);

// A project node of a tree: the closed folder (185), shown open (186) while the node is selected.
QIcon ProjectNode();

} // namespace ResourceIcons
