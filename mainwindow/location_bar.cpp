/*
 * A toolbar with a label and an edit whose Enter key becomes a request signal. Text is trimmed
 * both when set and when read, so callers do not see outer blanks.
 */
#include "mainwindow/location_bar.h"

#include "resources/command_ids.h"

#include <QLabel>
#include <QLineEdit>

CKVDialogBar::CKVDialogBar(QWidget* parent)
    : QToolBar(parent)
    , m_label(new QLabel(QStringLiteral("Source location:"), this))
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("bar%1").arg(ResourceId::LocationBar));
    setWindowTitle(QStringLiteral("Source location"));
    setMovable(false);
    setFloatable(false);
    m_label->setObjectName(QStringLiteral("c1200"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setContentsMargins(4, 0, 6, 0);
    m_edit->setObjectName(QStringLiteral("c1523"));
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addWidget(m_label);
    addWidget(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, &CKVDialogBar::OnEnter);
}

QString CKVDialogBar::GetLocationText() const
{
    return m_edit->text().trimmed();
}

void CKVDialogBar::SetLocationText(const QString& text)
{
    m_edit->setText(text.trimmed());
}

void CKVDialogBar::OnEnter()
{
    emit GoToPathRequested();
    // The length is read after the signal, because a handler may have put another text into the
    // edit through SetLocationText, and the caret must end behind that one.
    m_edit->setCursorPosition(static_cast<int>(m_edit->text().size()));
    m_edit->deselect();
    m_edit->setFocus(Qt::OtherFocusReason);
}
