#include "mainwindow/output_pane.h"

#include "workspace/client_options.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The hanging indent of each line, 1100 twips: wrapped text lines up behind the first tab.
constexpr double HangingIndentInches = 1100.0 / 1440.0;

} // namespace

COutputRichEditCtrl::COutputRichEditCtrl(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setObjectName(QStringLiteral("outputText"));
}

QString COutputRichEditCtrl::ShownText(const QString& text)
{
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    shown.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return shown;
}

void COutputRichEditCtrl::AppendLine(const QString& text, int kind, int lineLimit)
{
    const int indent = qRound(HangingIndentInches * logicalDpiX());
    QTextBlockFormat paragraph;
    paragraph.setLeftMargin(indent);
    paragraph.setTextIndent(-indent);
    paragraph.setTabPositions({QTextOption::Tab(indent, QTextOption::LeftTab)});
    QTextCharFormat colour;
    colour.setForeground(kind == 0 ? ErrorColour() : NormalColour());

    // The user's caret or selection stays where it is, also when it touches the end of the text.
    const bool caretOnly = !textCursor().hasSelection();
    if (QTextCursor user = textCursor(); !user.keepPositionOnInsert()) {
        user.setKeepPositionOnInsert(true);
        setTextCursor(user);
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (m_justCleared)
        end.setBlockFormat(paragraph);
    else
        end.insertBlock(paragraph);
    end.insertText(ShownText(text), colour);
    end.endEditBlock();
    m_justCleared = false;
    // A caret at the end keeps its place, but its anchor moves with text inserted there: without
    // this, every line appended would be selected.
    if (QTextCursor user = textCursor(); caretOnly && user.hasSelection()) {
        user.setPosition(user.position());
        setTextCursor(user);
    }

    // The document drops whole paragraphs from the top; cursors and the selection move with the text.
    const int limit = std::max(lineLimit, 1);
    if (document()->maximumBlockCount() != limit)
        document()->setMaximumBlockCount(limit);
    ScrollToEnd();
}

void COutputRichEditCtrl::Clear()
{
    clear();
    m_justCleared = true;
}

void COutputRichEditCtrl::ScrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

CKVRichEditView::CKVRichEditView(QWidget* parent)
    : QWidget(parent)
    , m_control(new COutputRichEditCtrl(this))
    , m_readLineLimit(&CKVRichEditView::ReadLineLimitOption)
{
    setObjectName(QStringLiteral("outputView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_control);
}

void CKVRichEditView::WriteOutput(const QString& text, int kind)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text, kind] { WriteOutput(text, kind); }, Qt::QueuedConnection);
        return;
    }
    const int limit = LineLimit();
    if (limit == 0)
        m_control->Clear();
    else
        m_control->AppendLine(text, kind, limit);
    if (kind == 0)
        emit ErrorLineWritten();
}

void CKVRichEditView::Clear()
{
    m_control->Clear();
}

void CKVRichEditView::SetLineLimitReader(LineLimitReader reader)
{
    m_readLineLimit = std::move(reader);
    m_lineLimit.reset();
}

int CKVRichEditView::LineLimit()
{
    if (!m_lineLimit)
        m_lineLimit = std::max(m_readLineLimit(), 0);
    return *m_lineLimit;
}

int CKVRichEditView::ReadLineLimitOption()
{
    CClientOptions options;
    QString status;
    options.Load(status);
    return options.GetLinesInStatusWindow();
}
