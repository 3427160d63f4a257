#pragma once

#include "dialogs/annotate/annotate_data.h"
#include "dialogs/kit/kv_dialog.h"

class QPlainTextEdit;

// "Annotate": a file line by line beside the version that last changed each line. The left pane shows,
// on the first line of each block, the version, its date and its user; the right pane shows the file
// and decides the scrolling, which the left pane follows line for line. A click on a line highlights
// its block in the left pane; resting the mouse on the left pane shows the block's version details.
// Modal; Escape and File > Exit close it. Server texts are shown as plain text. User-interface thread
// only.
class CDialogBlame : public CKVDialog
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 491;

    explicit CDialogBlame(QWidget* parent);

    void SetAnnotateData(CAnnotateData data);

    // Highlights the block that holds the line; a line outside every block keeps the last highlight.
    void HighlightBlockAt(int64_t line);
    // The tooltip text of the block that holds the line; empty outside every block.
    QString TooltipAt(int64_t line) const;
    // The first and last left-pane line of the highlight, or -1, -1 when nothing is highlighted.
    std::pair<int64_t, int64_t> HighlightedLines() const { return m_highlighted; }
    const CAnnotateData& Data() const { return m_data; }
    QPlainTextEdit* LeftPane() const { return m_left; }
    QPlainTextEdit* RightPane() const { return m_right; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenu();
    int64_t LineAt(QPlainTextEdit* pane, const QPoint& viewportPosition) const;
    void ShowTooltip(int64_t line, const QPoint& globalPosition);

    CAnnotateData m_data;
    QPlainTextEdit* m_left = nullptr;
    QPlainTextEdit* m_right = nullptr;
    std::pair<int64_t, int64_t> m_highlighted {-1, -1};
    const CAnnotateBlock* m_tipBlock = nullptr;
};
