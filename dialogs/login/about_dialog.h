#pragma once

#include "dialogs/kit/kv_dialog.h"

// Help > About: the product name and version, on white. With a product page (the setting read by
// SupportAddresses::ReadProductPage) the banner and the address below it open that page through the
// main window's launcher; without one nothing is a link and no address shows.
class CDialogAbout : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 100;
    static constexpr const char* Version = "3.0.1";

    explicit CDialogAbout(QWidget* parent, const QString& productPage = QString());
};
