#pragma once

#include "dialogs/kit/sheet_page.h"
#include "dialogs/properties/item_property_context.h"
#include "foundation/request_item_records.h"

#include <cstdint>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

// The project's general data as request 19 returned it; the deleted items are its link rows (path,
// item id, and the project flag in the third field).
struct CProjectGeneralInfo
{
    int subProjects = 0;
    int deletedSubProjects = 0;
    int files = 0;
    int deletedFiles = 0;
    uint64_t version = 0;
    uint64_t date = 0;
    QString comment;
    CShareLinkArray deletedItems;
};

// General (template 251): counts, version, date, comment and the box "This project is &cloaked for
// me". Every click flips the changed mark, so two clicks count as no change.
class CPageProjectPropertyGeneral : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 251;
    CPageProjectPropertyGeneral(const QString& path, const CProjectGeneralInfo& info,
        const CItemPropertyContext& context, QWidget* parent = nullptr);

    bool CloakChanged() const { return m_cloakChanged != 0; }
    bool Cloaked() const;

private:
    QCheckBox* m_cloak = nullptr;
    int m_cloakChanged = 0;
};

// Deleted Items (template 252): the items deleted from the project, which can be purged or recovered
// at once (requests 85 and 87).
class CPageProjectPropertyDeletedItems : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 252;
    CPageProjectPropertyDeletedItems(const QString& project, const CShareLinkArray& deletedItems,
        const CItemPropertyContext& context, QWidget* parent = nullptr);

    bool Recovered() const { return m_recovered; }
    void Purge();
    void Recover();

private:
    enum class Action { Purge, Recover };
    void Run(Action action);
    void UpdateButtons();

    QString m_project;
    CItemPropertyContext m_context;
    // Never shortened: a row's item data keeps pointing at its own entry.
    QStringList m_paths;
    std::vector<uint64_t> m_ids;
    std::vector<bool> m_isProject;
    bool m_recovered = false;
    QLineEdit* m_heading = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_recover = nullptr;
    QPushButton* m_purge = nullptr;
};

// Rights (template 269): the current user's rights on the project (request 96), one line per right.
class CPageProjectPropertyRight : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 269;
    CPageProjectPropertyRight(
        const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent = nullptr);

    // The lines of a rights mask, sorted as the list shows them.
    static QStringList RightLines(int mask);

protected:
    void Initialise() override;

private:
    QString m_path;
    uint64_t m_itemId;
    CItemPropertyContext m_context;
    QLineEdit* m_heading = nullptr;
    QListWidget* m_list = nullptr;
};
