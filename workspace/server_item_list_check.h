#pragma once

#include "foundation/shared_records.h"

#include <QString>

// The text of a listing whose tree cannot be applied.
inline const QString kMalformedItemListText = QStringLiteral("The server sent a malformed item list");

// A listing reply is a flattened tree whose indexes come from the server. Before a cache applies
// one, every chain reachable from entry 0 must stay inside the list, reach each entry at most once
// (so no loop), nest no deeper than a real tree would, and name its entries with names that can
// be project and file names and parts of local paths (not empty, ".", "..", and no '/', '\\',
// NUL or line break). Entry 0's name is checked too unless the listed path is a root.
// False with kMalformedItemListText otherwise, and for an empty list; for an unusable name the text
// goes on to name the entry and the project it lies under.
bool CheckServerItemList(const CServerItemInfoArray& items, const QString& listedPath, QString& message);

// A name from the server that may become a cache key and a local path component.
bool IsUsableServerItemName(const QString& name);
