/*
 * A plain-text edit that cuts its text back to the maximum after a change.
 */
#include "dialogs/kit/comment_box.h"

#include <QKeyEvent>
#include <QTextCursor>

CCommentBox::CCommentBox(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_maxLength(maxLength)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &CCommentBox::Limit);
}

void CCommentBox::Limit()
{
    const QString text = toPlainText();
    if (text.size() <= m_maxLength)
        return;
    // setPlainText sends textChanged, which would call Limit again. It also puts the cursor at the
    // start, hence the move below.
    const QSignalBlocker block(this);
    setPlainText(text.left(m_maxLength));
    moveCursor(QTextCursor::End);
}

void CCommentBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers().testFlag(Qt::ControlModifier)) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
