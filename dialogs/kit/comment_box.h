#pragma once

#include <QPlainTextEdit>

// A multi-line comment box that holds at most a given number of characters (Enter makes a new line).
class CCommentBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    CCommentBox(int maxLength, QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }

private:
    void Limit();
    int m_maxLength;
};
