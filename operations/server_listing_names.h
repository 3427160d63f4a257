#pragma once

#include "foundation/shared_records.h"

#include <QString>
#include <QStringList>

// A listing (requests 20, 21 and 101) names its items with texts from the server. An entry whose
// name cannot be one local path component ("", ".", "..", '/', '\\', NUL, a line break) is taken out
// of its chain, a project with its whole subtree, so that the rest of the listing can be applied and
// fetched; droppedPaths receives the server path of each entry taken out, with NUL shown as '?'.
// Broken indexes are left for the listing check to refuse.
void DropUnusableListingEntries(
    CServerItemInfoArray& items, const QString& listedPath, QStringList& droppedPaths);
