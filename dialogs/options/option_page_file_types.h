#pragma once

#include "dialogs/kit/sheet_page.h"
#include "dialogs/options/option_values.h"

class QListWidget;
class QPushButton;

// The File Types page (template 153): named groups of file types offered as file-list filters. The
// first group, "All Files", can be neither deleted nor edited. Group names compare without regard to
// case, as the options store them; types compare with regard to case.
class COptionPageFileTyps : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 153;
    explicit COptionPageFileTyps(COptionFileTypeValues& values, QWidget* parent = nullptr);

    // A pattern list cut at ';' (trimmed, empty pieces dropped) and joined again (each type + ';').
    static QStringList SplitTypes(const QString& patterns);
    static QString JoinTypes(const QStringList& types);

    // What the buttons do once the name dialog answered (the dialogs call these with its text).
    void AddGroup(const QString& typed);
    void AddType(const QString& typed);
    void DeleteGroup();
    void DeleteType();

private:
    void FillGroups();
    void OnGroupSelected();
    void OnTypeSelected();
    void ShowTypesOf(int group);

    COptionFileTypeValues& m_values;
    int m_currentGroup = 0;
    QListWidget* m_groups = nullptr;
    QListWidget* m_types = nullptr;
    QPushButton* m_addGroup = nullptr;
    QPushButton* m_deleteGroup = nullptr;
    QPushButton* m_addType = nullptr;
    QPushButton* m_deleteType = nullptr;
};
