#include "mainwindow/output_pane.h"

#include "workspace/client_options.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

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
    const CStatusLine line {text, kind};
    AppendLines({&line, 1}, lineLimit);
}

void COutputRichEditCtrl::AppendLines(std::span<const CStatusLine> lines, int lineLimit)
{
    const int limit = std::max(lineLimit, 1);
    if (lines.size() > static_cast<size_t>(limit))
        lines = lines.last(limit);
    if (lines.empty())
        return;

    const int indent = qRound(HangingIndentInches * logicalDpiX());
    QTextBlockFormat paragraph;
    paragraph.setLeftMargin(indent);
    paragraph.setTextIndent(-indent);
    paragraph.setTabPositions({QTextOption::Tab(indent, QTextOption::LeftTab)});
    QTextCharFormat normal;
    normal.setForeground(NormalColour());
    QTextCharFormat error;
    error.setForeground(ErrorColour());

    // The user's caret or selection stays where it is, also when it touches the end of the text.
    const bool caretOnly = !textCursor().hasSelection();
    if (QTextCursor user = textCursor(); !user.keepPositionOnInsert()) {
        user.setKeepPositionOnInsert(true);
        setTextCursor(user);
    }
    // The limit holds before the edit: a batch longer than an older, smaller limit keeps its lines.
    if (document()->maximumBlockCount() != limit)
        document()->setMaximumBlockCount(limit);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    for (const CStatusLine& line : lines) {
        if (m_justCleared)
            end.setBlockFormat(paragraph);
        else
            end.insertBlock(paragraph);
        end.insertText(ShownText(line.text), line.kind == 0 ? error : normal);
        m_justCleared = false;
    }
    // The edit ends once for the whole batch: the document lays it out and drops whole paragraphs
    // from the top once; cursors and the selection move with the text.
    end.endEditBlock();
    // A caret at the end keeps its place, but its anchor moves with text inserted there: without
    // this, every line appended would be selected.
    if (QTextCursor user = textCursor(); caretOnly && user.hasSelection()) {
        user.setPosition(user.position());
        setTextCursor(user);
    }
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
    const CStatusLine line {text, kind};
    Write({&line, 1});
}

void CKVRichEditView::WriteOutputLines(const CStatusLineArray& lines)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, lines] { WriteOutputLines(lines); }, Qt::QueuedConnection);
        return;
    }
    Write(lines);
}

void CKVRichEditView::Write(std::span<const CStatusLine> lines)
{
    if (lines.empty())
        return;
    const int limit = LineLimit();
    if (limit == 0)
        m_control->Clear();
    else
        m_control->AppendLines(lines, limit);
    if (std::any_of(lines.begin(), lines.end(), [](const CStatusLine& line) { return line.kind == 0; }))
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
