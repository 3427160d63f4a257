#include "dialogs/kit/comment_box.h"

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
    const QSignalBlocker block(this);
    setPlainText(text.left(m_maxLength));
    moveCursor(QTextCursor::End);
}
