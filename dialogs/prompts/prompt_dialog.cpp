/*
 * Sets up the icon and message shared by the prompt dialogs and records the answer with which a
 * derived class ends the dialog.
 */
#include "dialogs/prompts/prompt_dialog.h"

#include "mainwindow/link_labels.h"

#include <QLabel>
#include <QStyle>

CPromptDialog::CPromptDialog(int templateId, QSize dialogUnits, QRect messageRect, QWidget* parent)
    : CKVDialog(templateId, dialogUnits, parent)
{
    m_icon = Add<QLabel>(1281, 7, 7, 21, 20);
    // The icon size comes from the current style, in pixels, while the label's rectangle is given
    // in dialog units.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    m_icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message
        = Add<CTipStatic>(1150, messageRect.x(), messageRect.y(), messageRect.width(), messageRect.height());
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setWordWrap(true);
}

void CPromptDialog::SetMessage(const QString& text)
{
    m_message->SetText(text);
}

QString CPromptDialog::Message() const
{
    return m_message->Text();
}

void CPromptDialog::EndWith(int answer, bool applyToAll)
{
    // Both values are stored before accept, which ends the dialog and sets the Accepted result
    // that Answer requires. A rejected dialog never comes through here, so its flag stays false.
    m_answer = answer;
    m_applyToAll = applyToAll;
    accept();
}
