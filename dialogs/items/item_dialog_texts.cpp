/*
 * Holds the text and path rules of the item option dialogs apart from their controls, so that the
 * dialogs share one behaviour. The target functions work as a pair: InitialTargetText gives the
 * starting text, and ResolveTargetText falls back to it when the field was emptied.
 * StoreShowDialogChoice is the one function here that writes settings.
 */
#include "dialogs/items/item_dialog_texts.h"

#include "foundation/global_functions.h"
#include "mainwindow/ui_services.h"
#include "workspace/client_options.h"

#include <QFileInfo>

QString ItemDialogCaption(const QString& verb, int mode, const QString& itemPath, const QString& fileName)
{
    if (mode == 1)
        return verb + QStringLiteral(" Multiple");
    if (mode != 0)
        return verb + u' ' + itemPath;
    if (itemPath.isEmpty())
        return verb + u' ' + fileName;
    // For example, $/src and a.c give $/src/a.c, while $/ already ends in a slash and gives $/a.c.
    return verb + u' ' + itemPath + (itemPath.endsWith(u'/') ? QString() : QStringLiteral("/")) + fileName;
}

QString InitialTargetText(int mode, const QString& defaultFolder, const QString& fileName)
{
    return mode == 0 ? CGlobalFunctions::JoinLocalPath(defaultFolder, fileName) : defaultFolder;
}

QString ResolveTargetText(
    int mode, const QString& text, const QString& defaultFolder, const QString& fileName)
{
    if (text.isEmpty())
        return InitialTargetText(mode, defaultFolder, fileName);
    QString target = text;
    if (CGlobalFunctions::IsAbsoluteLocalPath(target) == 0) {
        while (target.startsWith(u'/'))
            target.remove(0, 1);
        while (target.endsWith(u'/'))
            target.chop(1);
        target = CGlobalFunctions::JoinLocalPath(defaultFolder, target);
    }
    // Only a folder that exists on disk gets the name appended; otherwise the last part of the
    // text is taken as the file's new name.
    if (mode == 0 && QFileInfo(target).isDir())
        target = CGlobalFunctions::JoinLocalPath(target, fileName);
    return target;
}

QString BrowseForFolder(IFileDialogs* dialogs, QWidget* owner, const QString& start)
{
    return dialogs != nullptr ? dialogs->GetExistingDirectory(owner, QString(), start) : QString();
}

void StoreShowDialogChoice(const CItemDialogServices& services, bool treeForm, int index, bool onlyWithShift)
{
    // Without both stores the choice is silently not kept, and the dialog can still close
    // normally.
    if (services.userHive == nullptr || services.secrets == nullptr)
        return;
    CClientOptions options(*services.userHive, *services.secrets);
    QString status;
    // The stored options are loaded first, so that saving changes one flag and writes the others
    // back as they were. The status text is not passed on, so the caller does not learn of a
    // failure.
    options.Load(status);
    CCommandDialogFlags flags = treeForm ? options.GetTreeCommandDialogs() : options.GetListCommandDialogs();
    // The box says "only with Shift" and the option says "show", hence the reversal. The index
    // must lie within the flags.
    flags[static_cast<size_t>(index)] = onlyWithShift ? 0 : 1;
    if (treeForm)
        options.SetTreeCommandDialogs(flags);
    else
        options.SetListCommandDialogs(flags);
    options.Save(status);
}
