#pragma once

#include "dialogs/kit/sheet_page.h"
#include "dialogs/properties/item_property_context.h"
#include "foundation/request_item_records.h"

#include <cstdint>
#include <vector>

class CTipStatic;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The file's general data as request 18 returned it.
struct CFileGeneralInfo
{
    int mergeable = 0;
    uint64_t version = 0;
    uint64_t date = 0;
    uint64_t size = 0;
    QString comment;
};

// General (template 254): name, version, date, size, comment and the Binary/Mergeable choice, which
// is locked while anyone has the file checked out or it is pinned.
class CPageFilePropertyGeneral : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 254;
    CPageFilePropertyGeneral(const QString& path, const CFileGeneralInfo& info,
        const CItemPropertyContext& context, QWidget* parent = nullptr);

    void ReadControls() override;
    int TypeAtOpening() const { return m_typeAtOpening; }
    // 0 Binary, 1 Mergeable.
    int TypeChoice() const { return m_typeChoice; }
    // Whether the choice is another type than the file has.
    bool TypeChanged() const;

private:
    int m_typeAtOpening = 0;
    int m_typeChoice = -1;
    QComboBox* m_type = nullptr;
};

// Check Out Status (template 256): who has the file checked out, where, and the selected check-out's
// details (request 17, made when the page first shows).
class CPageFilePropertyCheckOutStatus : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 256;
    CPageFilePropertyCheckOutStatus(
        const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent = nullptr);

protected:
    void Initialise() override;

private:
    void ShowDetails(int row);

    QString m_path;
    uint64_t m_itemId;
    CItemPropertyContext m_context;
    std::vector<CCheckOutRecord> m_records;
    QLineEdit* m_notCheckedOut = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<QWidget*> m_details;
    QLineEdit* m_version = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_project = nullptr;
    QPlainTextEdit* m_comment = nullptr;
};

// Links (template 257): the projects that share the file (request 22).
class CPageFilePropertyLinks : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 257;
    CPageFilePropertyLinks(
        const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent = nullptr);

protected:
    void Initialise() override;

private:
    QString m_path;
    uint64_t m_itemId;
    CItemPropertyContext m_context;
    CTipStatic* m_title = nullptr;
    QListWidget* m_list = nullptr;
};

// Paths (template 341): the file's branch tree with the version range of each branch (request 23).
class CPageFilePropertyPaths : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 341;
    CPageFilePropertyPaths(
        const QString& path, uint64_t itemId, const CItemPropertyContext& context, QWidget* parent = nullptr);

protected:
    void Initialise() override;

private:
    void FillTree();
    void OnSelectionChanged();
    void ShowLinksOfSelected();

    QString m_path;
    uint64_t m_itemId;
    CItemPropertyContext m_context;
    std::vector<CBranchLink> m_nodes;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_links = nullptr;
};

// The parent project of a server path: the text before its last '/', "$" becoming "$/".
QString ParentProjectOf(const QString& serverPath);
