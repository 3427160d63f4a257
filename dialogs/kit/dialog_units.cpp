/*
 * Converts dialog units and design pixels to pixels of a given font, by way of that font's average
 * character width and height.
 */
#include "dialogs/kit/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace {

struct BaseUnits
{
    int x;
    int y;
};

BaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Rounded average over 52 letters: an advance of 338 gives 13, then 14 / 2 = 7.
    const int width = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    return {width > 0 ? width : 1, metrics.height() > 0 ? metrics.height() : 1};
}

int Scale(int value, int base, int divisor)
{
    // Adding half the divisor rounds to the nearest: 7 units at base 6 give (42 + 2) / 4 = 11.
    return (value * base + divisor / 2) / divisor;
}

// The average character width of the font the design's pixel sizes were measured with.
constexpr int DesignFontCharWidth = 6;

} // namespace

QRect MapDialogRect(const QFont& font, const QRect& dialogUnits)
{
    const BaseUnits base = BaseUnitsOf(font);
    return QRect(Scale(dialogUnits.x(), base.x, 4), Scale(dialogUnits.y(), base.y, 8),
        Scale(dialogUnits.width(), base.x, 4), Scale(dialogUnits.height(), base.y, 8));
}

QSize MapDialogSize(const QFont& font, const QSize& dialogUnits)
{
    return MapDialogRect(font, QRect(QPoint(0, 0), dialogUnits)).size();
}

int MapDesignPixels(const QFont& font, int pixels)
{
    // A font 5 wide counts as 6 and leaves the size unchanged; at 8, 100 pixels become 803 / 6 =
    // 133.
    return Scale(pixels, std::max(BaseUnitsOf(font).x, DesignFontCharWidth), DesignFontCharWidth);
}
