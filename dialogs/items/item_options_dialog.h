#pragma once

#include "commands/item_dialogs.h"
#include "dialogs/items/item_dialog_texts.h"
#include "dialogs/items/item_option_controls.h"
#include "dialogs/kit/kv_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

// What the Get and Check Out dialogs share: the "To:" folder with Browse (a single file's target
// keeps the file's name), Recursive with Build tree shown only for a recursive project, the Shift
// choice, the advanced lists (Replace Writable, Set file time, End of line) and the OK, Cancel, Help
// and Advanced >> column, where Advanced grows the dialog once. A dialog adds the parts at its own
// design places, in its controls' tab order, with its own controls between them. User-interface
// thread.
class CItemOptionsDialog : public CKVDialog
{
    Q_OBJECT
protected:
    // A part of a height, as the dialog's design gives it.
    struct CFraction
    {
        int numerator;
        int denominator;
    };
    // The target row and the Recursive row 18 units below it, in dialog units.
    struct CTargetRows
    {
        int labelWidth; // "&To:" at x 7
        int fieldX; // the folder field; Recursive below it, Browse 4 units after it
        int fieldWidth;
        int y;
        int buildTreeId;
        int buildTreeX;
        int buildTreeWidth;
    };

    CItemOptionsDialog(int templateId, QSize dialogUnits, CItemDialogServices services, QWidget* parent);

    void AddTargetRows(const CTargetRows& rows);
    void AddShiftChoice(int x, int y, int width);
    // The three lists, 8 units apart with their labels above, then the button column at buttonX.
    void AddListsAndButtons(int labelY, int listY, int listWidth, int buttonX);
    // Shows the height's shown part; Advanced grows the dialog by grown, once. Every opening starts
    // with the part hidden, wherever the dialog was last left and however large.
    void HideAdvancedPart(CFraction shown, CFraction grown);
    void showEvent(QShowEvent* event) override;

    // Shows the values the two dialogs' value sets both hold; Recursive shows for a project form.
    template<class Values> void ShowSharedValues(const Values& values, bool projectForm)
    {
        m_mode = values.mode;
        m_defaultFolder = values.defaultFolder;
        m_fileName = values.fileName;
        m_projectForm = projectForm;
        m_target->setText(InitialTargetText(values.mode, values.defaultFolder, values.fileName));
        m_recursive->setChecked(values.recursive != 0);
        m_onlyWithShift->setChecked(values.showAlways == 0);
        SelectListIndex(m_replaceWritable, values.replaceWritable - 1);
        SelectListIndex(m_setFileTime, values.setFileTime);
        SelectListIndex(m_endOfLine, values.endOfLine);
        m_recursive->setVisible(projectForm);
        OnRecursiveClicked();
        const bool nothingNamed
            = values.itemPath.isEmpty() && values.defaultFolder.isEmpty() && values.fileName.isEmpty();
        m_target->setEnabled(!values.targetFixed && !nothingNamed);
        m_browse->setEnabled(!values.targetFixed && !nothingNamed);
    }

    template<class Values> void TakeSharedValues(Values& values) const
    {
        values.localPath = ResolveTargetText(m_mode, m_target->text(), m_defaultFolder, m_fileName);
        values.recursive = m_recursive->isChecked() ? 1 : 0;
        values.buildTree = m_buildTree->isChecked() ? 1 : 0;
        values.showAlways = m_onlyWithShift->isChecked() ? 0 : 1;
        values.replaceWritable = m_replaceWritable->currentIndex() + 1;
        values.setFileTime = m_setFileTime->currentIndex();
        values.endOfLine = m_endOfLine->currentIndex();
    }

    // Stores the Shift choice in the show-dialog option of the form (tree for a project).
    void StoreShiftChoice(int index) const;

    // OK: take the values, store the Shift choice and accept.
    virtual void OnOK() = 0;

private:
    void OnRecursiveClicked();
    void OnAdvanced();
    void OnBrowse();

    CItemDialogServices m_services;
    int m_mode = 0;
    QString m_defaultFolder;
    QString m_fileName;
    bool m_projectForm = false;
    QLineEdit* m_target = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_buildTree = nullptr;
    QCheckBox* m_onlyWithShift = nullptr;
    QComboBox* m_replaceWritable = nullptr;
    QComboBox* m_setFileTime = nullptr;
    QComboBox* m_endOfLine = nullptr;
    QPushButton* m_advanced = nullptr;
    CFraction m_grown {1, 1};
    QSize m_collapsed;
    bool m_expanded = false;
};
