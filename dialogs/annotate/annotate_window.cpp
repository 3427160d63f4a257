/*
 * Shows the two panes of the Annotate window and keeps them in step. SetAnnotateData fills both
 * texts and marks the first block; after that the event filter on both viewports turns clicks into
 * highlights and mouse moves over the left pane into tooltips. Both go from a mouse position to a
 * line through LineAt and from the line to a block through the data's BlockAt. Scrolling runs one
 * way, from the right pane's scroll bar to the left one's.
 */
#include "dialogs/annotate/annotate_window.h"

#include "foundation/global_functions.h"
#include "mainwindow/plain_text.h"
#include "resources/icon_resources.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kMaxCommentLines = 20;

QPlainTextEdit* MakePane(QWidget* parent, int id)
{
    auto* pane = new QPlainTextEdit(parent);
    CKVDialog::NameControl(pane, id);
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pane->setUndoRedoEnabled(false);
    return pane;
}

// At most the first 20 lines of a comment.
QString CutComment(const QString& comment)
{
    int feeds = 0;
    // The cut falls just before the 20th line feed, so a comment of 25 lines gives its first 20
    // without a trailing feed, and one with 19 feeds comes back whole.
    for (int i = 0; i < comment.size(); ++i)
        if (comment[i] == u'\n' && ++feeds == kMaxCommentLines)
            return comment.left(i);
    return comment;
}

} // namespace

CDialogBlame::CDialogBlame(QWidget* parent)
    : CKVDialog(TemplateId, QSize(513, 231), parent)
{
    setWindowTitle(QStringLiteral("Annotate"));
    setWindowIcon(QIcon(IconResourcePath(IconId::Application)));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    m_left = MakePane(this, 1492);
    m_right = MakePane(this, 1491);
    m_left->setFixedWidth(180);
    // The version, the date and the user fit the narrow pane side by side.
    m_left->setTabStopDistance(m_left->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    m_left->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_left->viewport()->setCursor(Qt::PointingHandCursor);
    // Without tracking, moves would arrive only while a button is held, and the tooltip needs them
    // at any time.
    m_left->viewport()->setMouseTracking(true);
    m_left->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = m_left->palette();
    palette.setColor(QPalette::Base, QColor(222, 219, 214));
    m_left->setPalette(palette);
    // The filters go on the viewports because a scroll area gets its mouse and wheel events there.
    // Both panes must exist by now, since eventFilter uses both pointers.
    m_left->viewport()->installEventFilter(this);
    m_right->viewport()->installEventFilter(this);
    // The right pane decides what is shown; the left one follows it line for line.
    connect(m_right->verticalScrollBar(), &QScrollBar::valueChanged, m_left->verticalScrollBar(),
        &QScrollBar::setValue);

    BuildMenu();
    auto* panes = new QHBoxLayout;
    panes->setSpacing(1);
    panes->addWidget(m_left);
    panes->addWidget(m_right, 1);
    auto* layout = new QVBoxLayout(this);
    // BuildMenu has to run before this, as the bar is found among the dialog's children.
    layout->setMenuBar(findChild<QMenuBar*>());
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(panes, 1);
}

void CDialogBlame::BuildMenu()
{
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    connect(file->addAction(QStringLiteral("&Exit")), &QAction::triggered, this, &QDialog::accept);
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    connect(
        help->addAction(QStringLiteral("&Contents")), &QAction::triggered, this, [this] { RequestHelp(); });
}

void CDialogBlame::SetAnnotateData(CAnnotateData data)
{
    m_data = std::move(data);
    // The remembered pointer leads into the blocks that were just replaced, so it is cleared
    // before a mouse move can compare against it.
    m_tipBlock = nullptr;
    m_left->setPlainText(m_data.leftText);
    m_right->setPlainText(m_data.rightText);
    setWindowTitle(QStringLiteral("Annotate ") + m_data.path);
    // This comes after the texts are set, because the highlight looks up its rows in the left
    // pane's document.
    HighlightBlockAt(0);
    m_right->verticalScrollBar()->setValue(0);
    m_right->moveCursor(QTextCursor::Start);
}

void CDialogBlame::HighlightBlockAt(int64_t line)
{
    const CAnnotateBlock* block = m_data.BlockAt(line);
    if (block == nullptr)
        return;
    QTextDocument* document = m_left->document();
    // The left pane has one text block per row, so a line number serves directly as the block
    // number.
    const QTextBlock first = document->findBlockByNumber(static_cast<int>(block->firstLine));
    const QTextBlock last = document->findBlockByNumber(static_cast<int>(block->lastLine));
    if (!first.isValid() || !last.isValid())
        return;
    QTextEdit::ExtraSelection selection;
    selection.format.setBackground(QColor(165, 174, 206));
    selection.cursor = QTextCursor(document);
    selection.cursor.setPosition(first.position());
    selection.cursor.setPosition(last.position() + last.length(), QTextCursor::KeepAnchor);
    if (selection.cursor.position() > document->characterCount() - 1)
        selection.cursor.setPosition(document->characterCount() - 1, QTextCursor::KeepAnchor);
    // Extra selections are only painted and leave the pane's own cursor alone. The new list
    // replaces the old one, so one block at a time is marked.
    m_left->setExtraSelections({selection});
    m_highlighted = {block->firstLine, block->lastLine};
}

QString CDialogBlame::TooltipAt(int64_t line) const
{
    const CAnnotateBlock* block = m_data.BlockAt(line);
    if (block == nullptr)
        return {};
    const CHistoryEntry& e = block->entry;
    return QStringList {QStringLiteral("Path: ") + e.itemName, QStringLiteral("Version: %1").arg(e.version),
        QStringLiteral("User: ") + e.user,
        QStringLiteral("Date: ") + CGlobalFunctions::FormatLocalDateTime(e.itemTime2),
        QStringLiteral("Lines: %1-%2").arg(block->firstLineNumber).arg(block->lastLineNumber),
        QStringLiteral("Comment: ") + CutComment(e.comment)}
        .join(QStringLiteral("\r\n"));
}

int64_t CDialogBlame::LineAt(QPlainTextEdit* pane, const QPoint& viewportPosition) const
{
    // The cursor nearest to the position is taken, so a point beside or below the text still gives
    // a line. On the closing empty rows BlockAt then finds no block.
    return pane->cursorForPosition(viewportPosition).blockNumber();
}

void CDialogBlame::ShowTooltip(int64_t line, const QPoint& globalPosition)
{
    const CAnnotateBlock* block = m_data.BlockAt(line);
    // Forgetting the block here lets the tip appear again when the mouse returns to the same
    // block.
    if (block == nullptr) {
        m_tipBlock = nullptr;
        QToolTip::hideText();
        return;
    }
    // Moves within one block leave the tip as it is, instead of showing it anew for each pixel.
    if (block == m_tipBlock)
        return;
    m_tipBlock = block;
    QToolTip::hideText();
    QToolTip::showText(globalPosition, PlainToolTip(TooltipAt(line)), m_left);
}

bool CDialogBlame::eventFilter(QObject* watched, QEvent* event)
{
    const bool left = watched == m_left->viewport();
    const bool right = watched == m_right->viewport();
    if (!left && !right)
        return CKVDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::MiddleButton)
            return true;
        // The scroll position is saved and put back around the highlight, so a click does not move
        // the view.
        const int top = m_right->verticalScrollBar()->value();
        HighlightBlockAt(LineAt(left ? m_left : m_right, mouse->position().toPoint()));
        m_right->verticalScrollBar()->setValue(top);
        // The left pane never takes a caret or a selection from the mouse.
        return left;
    }
    case QEvent::MouseMove:
        if (left) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            ShowTooltip(LineAt(m_left, mouse->position().toPoint()), mouse->globalPosition().toPoint());
        }
        // Moves over the right pane go on to the edit control, which needs them for selecting
        // text.
        return left;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::Wheel:
        // The wheel is swallowed over the left pane: scrolling there would not reach the right
        // pane, and the rows would no longer stand side by side.
        return left;
    default:
        return CKVDialog::eventFilter(watched, event);
    }
}

void CDialogBlame::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = m_right->verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        // Moving the right bar is enough, since the left one follows through the connection made
        // in the constructor.
        bar->setValue(bar->minimum());
        return;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter ends here and does not reach the base class.
        return;
    default:
        CKVDialog::keyPressEvent(event);
    }
}
