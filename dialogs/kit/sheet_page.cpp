/*
 * Supplies the shared behaviour of property-sheet pages: placing controls in dialog units,
 * one-time setup and tying labels to their controls.
 */
#include "dialogs/kit/sheet_page.h"

#include "dialogs/kit/dialog_units.h"
#include "foundation/global_functions.h"

#include <QLabel>

CSheetPage::CSheetPage(int templateId, QString title, QWidget* parent)
    : QWidget(parent)
    , m_templateId(templateId)
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("page%1").arg(templateId));
}

bool CSheetPage::QueryClose()
{
    ReadControls();
    return true;
}

void CSheetPage::Place(QWidget* control, int x, int y, int width, int height)
{
    control->setGeometry(MapDialogRect(font(), QRect(x, y, width, height)));
}

int CSheetPage::ShowMessage(const QString& text, unsigned style)
{
    return CGlobalFunctions::ShowMessageBox(this, text, style, 0);
}

void CSheetPage::EnsureInitialised()
{
    if (m_initialised)
        return;
    // Set before the call, so that an Initialise which leads back here returns at once instead of
    // starting again.
    m_initialised = true;
    Initialise();
}

void CSheetPage::SetLabelBuddies()
{
    const QObjectList& made = children();
    // Stops one short of the end because each step also reads the next child; an empty page gives
    // no steps.
    for (qsizetype i = 0; i + 1 < made.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(made[i]);
        auto* next = qobject_cast<QWidget*>(made[i + 1]);
        if (label != nullptr && next != nullptr && label->buddy() == nullptr && label->text().contains(u'&'))
            label->setBuddy(next);
    }
}
