#pragma once

#include "dialogs/kit/property_sheet.h"
#include "resources/icon_resources.h"

#include <QIcon>

// Both item sheets carry the Properties command's icon.
inline constexpr int ItemPropertiesIconId = 460;

// The file Properties sheet: General, Check Out Status, Links and Paths. Its only change, the file
// type, is applied by the opener after OK.
class CFilePropertyPropertySheet : public CKVPropertySheet
{
    Q_OBJECT
public:
    static constexpr int SheetId = 254;
    CFilePropertyPropertySheet(const QString& caption, QWidget* parent)
        : CKVPropertySheet(SheetId, caption, QSize(262, 250), parent)
    {
        setWindowIcon(QIcon(IconResourcePath(ItemPropertiesIconId)));
    }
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
    {
        setWindowIcon(QIcon(IconResourcePath(ItemPropertiesIconId)));
    }
};
