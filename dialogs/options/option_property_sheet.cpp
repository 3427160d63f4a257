/*
 * Assembles the Options sheet and decides whether OK may close it. The pages work on parts of the
 * caller's COptionValues, so that record must outlive the sheet. CanClose first gathers the
 * controls into it and only then runs the checks.
 */
#include "dialogs/options/option_property_sheet.h"

#include "dialogs/options/option_page_file_types.h"
#include "dialogs/options/option_page_proxy.h"
#include "dialogs/options/option_pages_display.h"
#include "dialogs/options/option_pages_general.h"
#include "dialogs/options/option_pages_programs.h"

COptionPropertySheet::COptionPropertySheet(
    COptionValues& values, const COptionPageContext& context, QWidget* parent)
    : CKVPropertySheet(SheetId, QStringLiteral("Options"), QSize(268, 262), parent)
{
    m_general = new COptionPageGeneral(values.general, context);
    m_view = new COptionPageView(values.view);
    m_proxy = new COptionPageProxy(values.proxy);
    // The order of the AddPage calls fixes the page indexes that CanClose uses: General is 0 and
    // View is 7.
    AddPage(m_general);
    AddPage(new COptionPageFiles(values.files));
    AddPage(new COptionPageDifference(values.difference));
    AddPage(new COptionPageCommandDialogs(values.listDialogs, values.treeDialogs));
    AddPage(new COptionPageExternalPrograms(values.programs, context));
    AddPage(new COptionPageFileTyps(values.fileTypes));
    AddPage(m_proxy);
    AddPage(m_view);
    AddPage(new COptionPageFileListColumns(values.columns));
    AddPage(new COptionPageFileStatus(values.colours));
}

bool COptionPropertySheet::CanClose()
{
    if (!CKVPropertySheet::CanClose())
        return false;
    // Every page holds what its controls show; the checks below look at the records.
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i) != ActivePage())
            Page(i)->ReadControls();
    if (ActivePage() != m_general) {
        if (!m_general->CheckTempFolder()) {
            SetActivePage(0);
            return false;
        }
    }
    if (ActivePage() != m_view && !m_view->CheckLineCount()) {
        // Ten pages minus 3 gives index 7, the View page; a page added behind View would need a
        // different offset.
        SetActivePage(PageCount() - 3);
        return false;
    }
    return true;
}
