#pragma once

#include "operations/command_status_view.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

// The read-only text of the Output pane: one paragraph per line, black for normal lines and red for
// errors, always plain text. It keeps at most a given number of lines, dropping the oldest; the user's
// selection stays on the text it covered. User-interface thread only.
class COutputRichEditCtrl : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit COutputRichEditCtrl(QWidget* parent = nullptr);

    // Appends one line (kind 0 an error) and keeps the last `lineLimit` lines (at least 1).
    void AppendLine(const QString& text, int kind, int lineLimit);
    // Appends the lines in order as one edit: the text is laid out, trimmed and scrolled once, however
    // many lines come. Only the newest `lineLimit` of them are inserted; the others would be dropped.
    void AppendLines(std::span<const CStatusLine> lines, int lineLimit);
    // Empties the pane; the next line is appended without a line break before it.
    void Clear();

    static QColor NormalColour() { return QColor(0, 0, 0); }
    static QColor ErrorColour() { return QColor(255, 0, 0); }
    // What is shown of a line: carriage returns are dropped, a line feed breaks the line within its
    // paragraph (so a message stays one line of the limit).
    static QString ShownText(const QString& text);

private:
    void ScrollToEnd();

    bool m_justCleared = true;
};

// The view inside the "Output" pane, and the program's output window: every writer hands it lines
// through WriteOutput, from any thread (lines from other threads are shown in their order on the
// user-interface thread). The line limit is the option "Lines In Status Window", read once and again
// after InvalidateLineLimit (the Options command calls it through the main frame); 0 keeps the pane
// empty. An error line asks the frame to bring the pane to the front.
class CKVRichEditView : public QWidget, public IOutputWindow
{
    Q_OBJECT
public:
    explicit CKVRichEditView(QWidget* parent = nullptr);

    void WriteOutput(const QString& text, int kind) override;
    // The lines of one pump pass, shown at once; the same as writing them one by one.
    void WriteOutputLines(const CStatusLineArray& lines) override;
    void Clear();
    void InvalidateLineLimit() { m_lineLimit.reset(); }

    // Tests and benchmarks replace the option read.
    using LineLimitReader = std::function<int()>;
    void SetLineLimitReader(LineLimitReader reader);
    int LineLimit();

    COutputRichEditCtrl* Control() { return m_control; }

signals:
    void ErrorLineWritten();

private:
    void Write(std::span<const CStatusLine> lines);
    static int ReadLineLimitOption();

    COutputRichEditCtrl* m_control;
    LineLimitReader m_readLineLimit;
    std::optional<int> m_lineLimit;
};
