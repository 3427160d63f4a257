#pragma once

#include "dialogs/kit/kv_dialog.h"

// Help > About: the product name and version and the maker's notice, on white; the banner and the
// logo open the maker's web page.
class CDialogAbout : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 100;
    static constexpr const char* Version = "3.0.1";

    explicit CDialogAbout(QWidget* parent);
};
