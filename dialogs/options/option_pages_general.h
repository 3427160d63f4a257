#pragma once

#include "dialogs/kit/sheet_page.h"
#include "dialogs/options/option_page_context.h"
#include "dialogs/options/option_values.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The General page (template 107): double-click action, unchanged check-ins, connection type, visual
// merge, the transfer and recursion switches, the default-provider box, and the temp folder with its
// Browse and "Delete all temporary files" buttons.
class COptionPageGeneral : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 107;
    COptionPageGeneral(COptionGeneralValues& values, COptionPageContext context, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;
    bool QueryClose() override;

    // The temp-folder checks: a missing folder is offered for creation, an existing one must be
    // usable. false (after telling the user) when the sheet is to stay open.
    bool CheckTempFolder();

private:
    void OnBrowse();
    void OnDeleteTemporaryFiles();

    COptionGeneralValues& m_values;
    COptionPageContext m_context;
    QComboBox* m_doubleClick = nullptr;
    QComboBox* m_unchanged = nullptr;
    QComboBox* m_connection = nullptr;
    QComboBox* m_visualMerge = nullptr;
    QCheckBox* m_delta = nullptr;
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_provider = nullptr;
    QCheckBox* m_exclusive = nullptr;
    QCheckBox* m_checkSocket = nullptr;
    QLineEdit* m_tempFolder = nullptr;
};

// The Files page (template 150): what happens to local copies, how files are compared and written.
class COptionPageFiles : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 150;
    explicit COptionPageFiles(COptionFilesValues& values, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;

private:
    COptionFilesValues& m_values;
    QCheckBox* m_keep = nullptr;
    QCheckBox* m_removeAfterCheckIn = nullptr;
    QCheckBox* m_removeAfterDelete = nullptr;
    QCheckBox* m_readOnly = nullptr;
    QCheckBox* m_undoWarning = nullptr;
    QCheckBox* m_deploy = nullptr;
    QComboBox* m_compareBy = nullptr;
    QComboBox* m_replace = nullptr;
    QComboBox* m_fileTime = nullptr;
    QComboBox* m_eol = nullptr;
};

// The View page (template 149): the Output pane's line limit. The login-log box is kept hidden; its
// option goes back as it was loaded.
class COptionPageView : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 149;
    explicit COptionPageView(COptionViewValues& values, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;
    bool QueryClose() override;
    // The range check: false (after telling the user and selecting the text) when out of range.
    bool CheckLineCount();

private:
    void OnLineCountEdited();

    COptionViewValues& m_values;
    QLineEdit* m_lines = nullptr;
    QCheckBox* m_loginLog = nullptr;
};
