#pragma once

#include <QString>

class IFileDialogs;

// What the Options pages need beyond their values: the file pickers of the user-interface services
// (none in the gallery) and the temp folder the session works with now (the one "Delete all
// temporary files" empties, not the text in the edit).
struct COptionPageContext
{
    IFileDialogs* fileDialogs = nullptr;
    QString tempFolderInUse;
};
