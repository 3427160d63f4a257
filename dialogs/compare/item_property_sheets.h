#pragma once

#include "dialogs/compare/property_sheet.h"

// The file Properties sheet: General, Check Out Status, Links and Paths. Its only change, the file
// type, is applied by the opener after OK.
class CFilePropertyPropertySheet : public CKVPropertySheet
{
    Q_OBJECT
public:
    static constexpr int SheetId = 254;
    CFilePropertyPropertySheet(const QString& caption, QWidget* parent)
        : CKVPropertySheet(SheetId, caption, QSize(262, 250), parent)
    { }
};

// The Project Properties sheet: General, Deleted Items and Rights. Purge and recover act at once;
// the cloak choice is applied by the opener after OK.
class CProjectPropertyPropertySheet : public CKVPropertySheet
{
    Q_OBJECT
public:
    static constexpr int SheetId = 251;
    CProjectPropertyPropertySheet(const QString& caption, QWidget* parent)
        : CKVPropertySheet(SheetId, caption, QSize(262, 250), parent)
    { }
};
