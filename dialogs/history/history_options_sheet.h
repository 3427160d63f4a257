#pragma once

#include "dialogs/history/history_query.h"
#include "dialogs/kit/kv_dialog.h"

#include <vector>

class CHistoryQueryPage;
class IHistoryRequests;
class QTabWidget;

// The "History Options" sheet: the seven query pages (General, Dates, Users, File Names, Actions,
// Comments, Sort) over one query record, which the pages write into on every change of their controls
// so that it is complete whenever OK ends the sheet. Built from the remembered query; Answers tells
// the caller what was chosen and which pages were shown. User-interface thread only.
class CPropertySheetHistoryOption : public CKVDialog
{
    Q_OBJECT
public:
    // recursiveOption: the client option "Recursive", the General page's start value.
    CPropertySheetHistoryOption(int isFileHistory, const QString& itemPath,
        const CRememberedHistoryQuery& remembered, int includeInheritedLabels, int recursiveOption,
        IHistoryRequests& requests, QWidget* parent);
    ~CPropertySheetHistoryOption() override;

    CHistorySheetAnswers Answers() const;

    // --- read and written by the pages
    QString GetItemPath() const { return m_query.itemPath; }
    bool IsFileHistory() const { return m_query.isFileHistory != 0; }
    bool IsViewByItem() const { return m_query.viewByItem != 0; }
    void SetViewByItem(int viewByItem);
    void SetRecursive(int recursive) { m_query.recursive = recursive; }
    void SetDateRange(const QDateTime& from, const QDateTime& to);
    void SetUsers(const QStringList& users) { m_query.users = users; }
    void SetFileExtensions(const QStringList& extensions) { m_query.extensions = extensions; }
    void SetNameSubstrings(const QStringList& substrings) { m_query.substrings = substrings; }
    void SetActionFlags(int mask) { m_query.actionMask = mask; }
    void SetNonEmptyCommentsOnly(int only) { m_query.nonEmptyCommentsOnly = only; }
    void SetCommentSearchString(const QString& text) { m_query.commentSearchText = text; }
    void SetSortKeys(const CHistorySortKeyArray& keys) { m_query.sortKeys = keys; }
    const CHistorySheetQuery& Query() const { return m_query; }
    IHistoryRequests& Requests() { return m_requests; }

    QTabWidget* Tabs() const { return m_tabs; }
    CHistoryQueryPage* Page(int index) const;

protected:
    // Each page has a topic of its own, under the page's id.
    int HelpDialogId() const override;

private:
    void ActivatePage(int index);

    CHistorySheetQuery m_query;
    IHistoryRequests& m_requests;
    QTabWidget* m_tabs = nullptr;
    std::vector<CHistoryQueryPage*> m_pages;
};
