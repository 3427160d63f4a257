#pragma once

#include "connection/request_records.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

class CPropertySheetHistoryOption;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QSpinBox;

// One page of the "History Options" sheet. It starts from its part of the remembered query, writes its
// answer into the sheet whenever one of its controls changes, and re-applies its enable rules each
// time it becomes active (the General page's view choice may have changed meanwhile).
class CHistoryQueryPage : public QWidget
{
    Q_OBJECT
public:
    CHistoryQueryPage(CPropertySheetHistoryOption& sheet, int templateId, const QString& title);

    int TemplateId() const { return m_templateId; }
    QString Title() const { return m_title; }
    bool WasShown() const { return m_shown; }
    // The first activation initialises the page.
    void Activate();

protected:
    virtual void Initialise() = 0;
    virtual void ApplyEnableRules() = 0;
    // A radio button named by its id, in a group numbered 0, 1, 2 ... in the order given.
    QButtonGroup* AddRadios(const std::vector<std::pair<int, QString>>& radios);
    static void Check(QButtonGroup* group, int index);

    CPropertySheetHistoryOption& m_sheet;

private:
    int m_templateId;
    QString m_title;
    bool m_shown = false;
};

class CPageHistoryQueryGeneral : public CHistoryQueryPage
{
    Q_OBJECT
public:
    CPageHistoryQueryGeneral(CPropertySheetHistoryOption& sheet, int viewChoice, int recursiveOption);

protected:
    void Initialise() override;
    void ApplyEnableRules() override;

private:
    int m_viewChoice;
    int m_recursiveOption;
    QButtonGroup* m_view = nullptr;
    QCheckBox* m_recursive = nullptr;
};

class CPageHistoryQueryDates : public CHistoryQueryPage
{
    Q_OBJECT
public:
    CPageHistoryQueryDates(CPropertySheetHistoryOption& sheet, int dateMode);
    int DateMode() const;

    // The dates the page remembers for the whole process.
    struct Remembered
    {
        QDate onOrAfter;
        QDate onOrBefore;
        QDate rangeFrom;
        QDate rangeTo;
    };
    static Remembered& Dates();

protected:
    void Initialise() override;
    void ApplyEnableRules() override;

private:
    void ComputeRange();

    int m_dateMode;
    QButtonGroup* m_mode = nullptr;
    QDateEdit* m_onOrAfter = nullptr;
    QDateEdit* m_onOrBefore = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QSpinBox* m_days = nullptr;
};

class CPageHistoryQueryUsers : public CHistoryQueryPage
{
    Q_OBJECT
public:
    CPageHistoryQueryUsers(CPropertySheetHistoryOption& sheet, QStringList users);

protected:
    void Initialise() override;
    void ApplyEnableRules() override;

private:
    void FillList();
    void HandOver();

    QStringList m_remembered;
    bool m_filled = false;
    QButtonGroup* m_mode = nullptr;
    QListWidget* m_list = nullptr;
};

class CPageHistoryQueryFileNames : public CHistoryQueryPage
{
    Q_OBJECT
public:
    CPageHistoryQueryFileNames(
        CPropertySheetHistoryOption& sheet, int mode, QStringList extensions, QStringList substrings);
    int Mode() const;

    // A text split at every ",": pieces as typed, empty ones kept but for a final one.
    static QStringList SplitList(const QString& text);

protected:
    void Initialise() override;
    void ApplyEnableRules() override;

private:
    void HandOver();

    int m_mode;
    QStringList m_extensions;
    QStringList m_substrings;
    QButtonGroup* m_group = nullptr;
    QLineEdit* m_extensionEdit = nullptr;
    QLineEdit* m_substringEdit = nullptr;
};

class CPageHistoryQueryActions : public CHistoryQueryPage
{
    Q_OBJECT
public:
    CPageHistoryQueryActions(CPropertySheetHistoryOption& sheet, int mode, int mask);
    int Mode() const;
    void SetIncludeInheritedLabels(int include);
    int IncludeInheritedLabels() const;

protected:
    void Initialise() override;
    void ApplyEnableRules() override;

private:
    int TickedMask() const;

    int m_modeValue;
    int m_mask;
    int m_includeInherited = 1;
    QButtonGroup* m_mode = nullptr;
    std::vector<std::pair<QCheckBox*, int>> m_boxes;
    QCheckBox* m_inherited = nullptr;
};

class CPageHistoryQueryComments : public CHistoryQueryPage
{
    Q_OBJECT
public:
    CPageHistoryQueryComments(CPropertySheetHistoryOption& sheet, int mode, QString text);
    int Mode() const;

protected:
    void Initialise() override;
    void ApplyEnableRules() override;

private:
    void HandOver();

    int m_modeValue;
    QString m_text;
    QButtonGroup* m_mode = nullptr;
    QLineEdit* m_edit = nullptr;
};

class CPageHistoryQuerySort : public CHistoryQueryPage
{
    Q_OBJECT
public:
    CPageHistoryQuerySort(CPropertySheetHistoryOption& sheet, int firstQuery, CHistorySortKeyArray keys);

    // The list positions the page remembers for the whole process.
    static int* RememberedPositions();

protected:
    void Initialise() override;
    void ApplyEnableRules() override;

private:
    void RefreshLists();
    void Compose();

    int m_firstQuery;
    CHistorySortKeyArray m_keys;
    QComboBox* m_lists[3] {};
    QButtonGroup* m_order[3] {};
    bool m_refreshing = false;
};
