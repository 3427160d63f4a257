#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

// Keeps a resizable dialog's controls in their design places as its size changes: each control moves
// right or down, or grows wider or taller, by how far the dialog's size differs from its design size.
// User-interface thread.
class CResizeAnchors
{
public:
    enum Edge {
        MoveRight = 1,
        MoveDown = 2,
        GrowWide = 4,
        GrowTall = 8,
    };

    // The dialog's size as designed; the controls added later are at their design places.
    explicit CResizeAnchors(QSize designSize)
        : m_design(designSize)
    { }

    void Add(QWidget* control, int edges);
    // Places every control for the dialog's new size.
    void Follow(QSize size) const;

private:
    struct Anchor
    {
        QPointer<QWidget> control;
        QRect design;
        int edges = 0;
    };
    QSize m_design;
    std::vector<Anchor> m_anchors;
};
