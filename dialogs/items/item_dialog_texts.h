#pragma once

#include <QString>

class CRegistryStore;
class CSecretStore;
class IFileDialogs;
class QWidget;

// What the item option dialogs use of the program: where the options live and the folder picker.
struct CItemDialogServices
{
    CRegistryStore* userHive = nullptr;
    CSecretStore* secrets = nullptr;
    IFileDialogs* fileDialogs = nullptr;
};

// The caption of an item dialog: "<verb> <item path>/<file>" for one file (no second "/"), "<verb>
// Multiple" for several items, "<verb> <item path>" for a project.
QString ItemDialogCaption(const QString& verb, int mode, const QString& itemPath, const QString& fileName);

// The target text a Get or Check Out dialog starts with: the default folder, for one file (mode 0)
// joined with the file's name.
QString InitialTargetText(int mode, const QString& defaultFolder, const QString& fileName);

// The local target of a Get or Check Out dialog from the typed text: empty gives the initial target; a
// relative text (slashes at either end ignored) is taken below the default folder; in mode 0 an
// existing folder gets the file's name appended.
QString ResolveTargetText(
    int mode, const QString& text, const QString& defaultFolder, const QString& fileName);

// The folder picker from start; empty when cancelled or when there is no picker.
QString BrowseForFolder(IFileDialogs* dialogs, QWidget* owner, const QString& start);

// Stores the negation of the Shift box as the show-dialog option of the dialog's form (tree for a
// project, list otherwise) at index (0 Get, 1 Check Out, 2 Undo Check Out); the other three stay.
void StoreShowDialogChoice(const CItemDialogServices& services, bool treeForm, int index, bool onlyWithShift);
