#pragma once

#include <QPlainTextEdit>

// A multi-line comment box that holds at most a given number of characters. Enter makes a new line;
// Tab and Shift+Tab move the focus on, and Ctrl+Enter goes on to the dialog, which presses its
// default button.
class CCommentBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    CCommentBox(int maxLength, QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Limit();
    int m_maxLength;
};
