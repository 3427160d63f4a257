#pragma once

#include <QStatusBar>

class QLabel;

// A status bar whose panes show their text in fixed colours by position: pane 0 blue, 1 red, 2 green,
// the others black. The project difference window uses it for its status line.
class CMyStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit CMyStatusBar(QWidget* parent = nullptr);

    // Replaces the panes: one per text, each the given width in pixels (0: as wide as its text).
    void SetPanes(const QStringList& texts, const QList<int>& widths = {});
    void SetPaneText(int index, const QString& text);
    QString PaneText(int index) const;
    int PaneCount() const { return static_cast<int>(m_panes.size()); }

    static QColor PaneColour(int index);

private:
    QList<QLabel*> m_panes;
};
