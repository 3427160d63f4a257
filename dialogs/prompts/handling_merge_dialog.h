#pragma once

#include "dialogs/prompts/prompt_dialog.h"

class QCheckBox;

// What to do with a writable, modified local copy when the server's version can be merged into it:
// "&Replace" (2), "&Merge" (4), "&Leave" (3) or Cancel, with "Apply to all items". No button takes
// Enter: replacing the user's changes must be a deliberate choice.
class CDialogHandlingMerge : public CPromptDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 435;

    explicit CDialogHandlingMerge(QWidget* parent);

private:
    QCheckBox* m_applyToAll = nullptr;
};
