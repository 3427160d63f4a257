/*
 * Recomputes each control's rectangle from its design rectangle, so repeated resizing does not add
 * up errors.
 */
#include "dialogs/kit/resize_anchors.h"

void CResizeAnchors::Add(QWidget* control, int edges)
{
    m_anchors.push_back({control, control->geometry(), edges});
}

void CResizeAnchors::Follow(QSize size) const
{
    const int dx = size.width() - m_design.width();
    const int dy = size.height() - m_design.height();
    for (const Anchor& anchor : m_anchors) {
        // The QPointer turns null once its control is destroyed.
        if (anchor.control == nullptr)
            continue;
        QRect place = anchor.design;
        // With a design width of 300 and now 340, dx is 40: MoveRight takes x from 200 to 240.
        place.translate((anchor.edges & MoveRight) != 0 ? dx : 0, (anchor.edges & MoveDown) != 0 ? dy : 0);
        place.setWidth(place.width() + ((anchor.edges & GrowWide) != 0 ? dx : 0));
        place.setHeight(place.height() + ((anchor.edges & GrowTall) != 0 ? dy : 0));
        anchor.control->setGeometry(place);
    }
}
