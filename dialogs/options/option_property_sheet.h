#pragma once

#include "dialogs/kit/property_sheet.h"
#include "dialogs/options/option_page_context.h"
#include "dialogs/options/option_values.h"

class COptionPageGeneral;
class COptionPageProxy;
class COptionPageView;

// The Options sheet: the ten pages over one COptionValues record, in the order General, Files,
// Difference, Command Dialogs, External Programs, File Types, Proxy, View, File List Columns, File
// Status Color.
//
// OK runs the showing page's confirm step, then the temp-folder checks and the line-count check
// whatever page shows: a failed check shows its page and keeps the sheet open, so that nothing the
// user changed is lost. Cancel and Escape discard without reading the controls back.
class COptionPropertySheet : public CKVPropertySheet
{
    Q_OBJECT
public:
    static constexpr int SheetId = 107;
    COptionPropertySheet(COptionValues& values, const COptionPageContext& context, QWidget* parent);

    COptionPageProxy* ProxyPage() const { return m_proxy; }

protected:
    bool CanClose() override;

private:
    COptionPageGeneral* m_general = nullptr;
    COptionPageView* m_view = nullptr;
    COptionPageProxy* m_proxy = nullptr;
};
