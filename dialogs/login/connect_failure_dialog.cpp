#include "dialogs/login/connect_failure_dialog.h"

#include "mainwindow/main_frame.h"
#include "mainwindow/ui_services.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

namespace {

// How many lines the text takes in the width, wrapped as the message box wraps it.
int WrappedLineCount(const QString& text, const QFont& font, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

CDlgFaq::CDlgFaq(QWidget* parent)
    : CKVDialog(TemplateId, QSize(300, 87), parent)
{
    m_message = Add<QPlainTextEdit>(1407, 7, 7, 286, 30);
    m_message->setReadOnly(true);
    Add<QLabel>(0, 7, 49, 128, 8, QStringLiteral("To resolve this problem, please click"));
    auto* link = Add<QLabel>(1529, 136, 49, 24, 8, QStringLiteral("<a href=\"help\">here.</a>"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    auto* ok = MakeButton(1, QStringLiteral("OK"), true);
    Place(ok, 123, 66, 50, 14);
    connect(link, &QLabel::linkActivated, this, [this, ok] {
        // The link keeps the focus after a click, where Enter would open help again instead of
        // pressing OK.
        ok->setFocus(Qt::OtherFocusReason);
        CMainFrame* frame = CMainFrame::Instance();
        if (frame != nullptr && frame->Services().help != nullptr)
            frame->Services().help->ShowHelpTopic(m_helpTopic);
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void CDlgFaq::SetMessage(const QString& message, int helpTopic)
{
    m_message->setPlainText(message);
    m_helpTopic = helpTopic;
    FitMessage(message);
}

void CDlgFaq::FitMessage(const QString& message)
{
    // A long message (a refused certificate authority names two fingerprints) makes the dialog taller
    // instead of hiding its lines behind a scroll bar.
    const int margin = qCeil(m_message->document()->documentMargin());
    const int textWidth = m_message->width() - 2 * (m_message->frameWidth() + margin);
    const int needed
        = WrappedLineCount(message, m_message->font(), textWidth) * m_message->fontMetrics().lineSpacing()
        + 2 * (m_message->frameWidth() + margin) + 2;
    const int grow = needed - m_message->height();
    if (grow <= 0)
        return;
    const int messageBottom = m_message->geometry().bottom();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->y() > messageBottom)
            control->move(control->x(), control->y() + grow);
    }
    m_message->resize(m_message->width(), needed);
    resize(width(), height() + grow);
}
