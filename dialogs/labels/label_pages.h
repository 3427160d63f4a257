#pragma once

#include "foundation/shared_records.h"

#include <QWidget>

#include <vector>

class CSortListCtrl;
class QCheckBox;
class QComboBox;

// What the two pages of the Show Labels window share: a sortable list of label records handed in by the
// window (the page reads nothing itself), refilled newest first with the first row selected, the
// selected rows mapped back to record indexes, and a right click passed on as ContextMenuRequested with
// the page's template id. User-interface thread.
class CLabelListPage : public QWidget
{
    Q_OBJECT
public:
    int TemplateId() const { return m_templateId; }
    void SetLabels(const CLabelRecordArray* labels) { m_labels = labels; }
    // Refills the rows from the handed-in records; nothing happens before a list was handed in.
    void FillList();
    // The record indexes of the selected rows, top to bottom; rows without a valid record are left out.
    std::vector<int> GetSelectedRecords() const;
    CSortListCtrl* List() const { return m_list; }

signals:
    void ContextMenuRequested(int templateId);

protected:
    CLabelListPage(int templateId, int listId, QWidget* parent);
    // The row texts of a record and whether the record is listed at all.
    virtual bool IsListed(const CLabelRecord& record) const = 0;
    virtual QStringList RowTexts(const CLabelRecord& record) const = 0;
    virtual int RowImage(const CLabelRecord& record) const = 0;
    virtual int DateColumn() const = 0;
    // Column shares of h = 3w/2, in sixteenths.
    virtual std::vector<int> ColumnSixteenths() const = 0;
    void AddColumns(const std::vector<std::pair<QString, int>>& columns);

    void resizeEvent(QResizeEvent* event) override;

    CSortListCtrl* m_list = nullptr;

private:
    int m_templateId;
    const CLabelRecordArray* m_labels = nullptr;
};

// "Labels": the item's own labels and, while "Show inherited labels" is checked, those inherited from
// the projects above it.
class CDialogLabelsPage : public CLabelListPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 280;
    explicit CDialogLabelsPage(QWidget* parent = nullptr);

protected:
    bool IsListed(const CLabelRecord& record) const override;
    QStringList RowTexts(const CLabelRecord& record) const override;
    int RowImage(const CLabelRecord& record) const override;
    int DateColumn() const override { return 4; }
    std::vector<int> ColumnSixteenths() const override { return {2, 2, 1, 2, 2, 1}; }

private:
    QCheckBox* m_showInherited = nullptr;
};

// "Recursive Labels": the labels of the item and of everything below it, filtered by kind. A change of
// the switches asks the window to read the list again (SwitchesChanged).
class CDialogRecursiveLabelsPage : public CLabelListPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 281;
    // actRecursively: the client option "Recursive".
    CDialogRecursiveLabelsPage(bool actRecursively, QWidget* parent = nullptr);

    int ActRecursively() const;
    int IncludeFiles() const { return m_includeFiles; }
    int IncludeProjects() const { return m_includeProjects; }

signals:
    void SwitchesChanged();

protected:
    bool IsListed(const CLabelRecord&) const override { return true; }
    QStringList RowTexts(const CLabelRecord& record) const override;
    int RowImage(const CLabelRecord& record) const override;
    int DateColumn() const override { return 6; }
    std::vector<int> ColumnSixteenths() const override { return {4, 2, 2, 2, 1, 2, 2, 1}; }

private:
    void OnFilterChanged();

    QComboBox* m_filter = nullptr;
    QCheckBox* m_recursive = nullptr;
    int m_includeFiles = 1;
    int m_includeProjects = 1;
};
