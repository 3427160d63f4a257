/*
 * Declares the implementation of the structure commands' user interface that opens actual dialogs.
 * It keeps no state between calls apart from the reference to the main frame.
 */
#pragma once

#include "commands/structure_dialogs.h"

class CMainFrame;

// The structure commands' dialogs in the program, over the main window's session. User-interface
// thread, between operations; the frame must outlive the object.
class CStructureCommandDialogs : public IStructureDialogs
{
public:
    explicit CStructureCommandDialogs(CMainFrame& frame);

    // destroyPermanently becomes 1 or 0 when this returns true and is left alone otherwise.
    bool ConfirmDelete(const QStringList& items, int& destroyPermanently, QWidget* parent) override;
    void Branch(bool project, int recursive, const std::function<bool(const QString&, int)>& branch,
        QWidget* parent) override;
    // rename returns whether the name was accepted; on false the dialog stays open, so it may be
    // called several times.
    void Rename(
        const QString& name, const std::function<bool(const QString&)>& rename, QWidget* parent) override;
    void MoveTo(bool files, const QString& currentProject,
        const std::function<bool(const QString&, const QString&)>& move, QWidget* parent) override;
    void ShareTo(const CShareToRequest& request, const std::function<bool(const CShareToChoice&)>& share,
        QWidget* parent) override;
    // name is written only when this returns true.
    bool AskNewName(const QString& sourcePath, QString& name, QWidget* parent) override;
    void ShowLabelDialog(const CLabelTargetItemArray& targets, QWidget* parent) override;
    void ShowLabels(const QString& path, uint64_t itemId, const CLabelRecordArray& labels) override;
    // choice is both input and output.
    bool AskViewOrEdit(CViewEditChoice& choice, QWidget* parent) override;
    void ShowMessage(const QString& text, bool error, QWidget* parent) override;

private:
    CMainFrame& m_frame;
};
