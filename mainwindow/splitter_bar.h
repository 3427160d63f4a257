#pragma once

#include <QFrame>

class QRubberBand;

// A thin bar between two panes of a dialog that the user drags. While dragging, a tracking line follows
// the pointer within the range [minimum, maximum] (the parent's coordinates on the dragged axis); on
// release the bar moves there and reports by how many pixels it moved, so that the owner resizes the
// controls on both sides (MoveWindowEdge helps with that).
class CSplitterBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int Vertical = 2; // dragged left and right; any other value: up and down

    explicit CSplitterBar(QWidget* parent = nullptr);

    // Returns the previous orientation.
    int SetOrientation(int orientation);
    void SetRange(int minimum, int maximum);
    bool IsVertical() const { return m_orientation == Vertical; }

signals:
    // The bar was dropped `delta` pixels from where the drag began (new position minus start).
    void Moved(int delta);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Centre() const;
    void ShowTrackingLine();
    void UpdateCursor();

    int m_orientation = 0;
    int m_minimum = -1;
    int m_maximum = -1;
    bool m_dragging = false;
    int m_start = 0;
    int m_position = 0;
    QRubberBand* m_trackingLine = nullptr;
};

// Moves one edge of a control, in its parent's coordinates: mode 1 the right edge to right + delta,
// mode 2 the left edge to left - delta; other modes leave it. Nothing happens without a parent.
void MoveWindowEdge(QWidget* window, int delta, int mode);
