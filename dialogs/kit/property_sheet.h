#pragma once

#include "dialogs/kit/kv_dialog.h"

#include <vector>

class CSheetPage;
class QTabWidget;

// A modal property sheet: a row of tabs with one page each, and OK (the default button), Cancel and
// Help. There is no Apply button. OK asks the page that is showing (CanClose) and closes the sheet
// with Accepted; Cancel, Escape and the close box end it with Rejected and read nothing back. Help and
// F1 open the topic of the page that is showing. The caller builds the sheet on its stack, adds the
// pages in order (the sheet owns them) and reads their values after exec. User-interface thread.
class CKVPropertySheet : public CKVDialog
{
    Q_OBJECT
public:
    // sheetId keys the remembered window rectangle of this kind of sheet.
    CKVPropertySheet(int sheetId, const QString& caption, QSize dialogUnits, QWidget* parent);

    void AddPage(CSheetPage* page);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CSheetPage* Page(int index) const { return m_pages.at(static_cast<size_t>(index)); }
    CSheetPage* ActivePage() const;
    int ActiveIndex() const;
    void SetActivePage(int index);
    QTabWidget* Tabs() const { return m_tabs; }

    // Presses OK as the user would (tests, Enter).
    void PressOk();

protected:
    // Whether OK may close the sheet; by default the showing page's confirm step.
    virtual bool CanClose();
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnPageChanged(int index);
    void ShowPageHelp();

    QTabWidget* m_tabs = nullptr;
    std::vector<CSheetPage*> m_pages;
    int m_shownIndex = -1;
};
