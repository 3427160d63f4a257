#pragma once

#include <QRect>
#include <QSize>

class QFont;

// Dialog layouts are given in dialog units: a quarter of the dialog font's average character width
// across, an eighth of its height down. These turn them into pixels for the font.
QRect MapDialogRect(const QFont& font, const QRect& dialogUnits);
QSize MapDialogSize(const QFont& font, const QSize& dialogUnits);

// Pixel sizes in the design (list column widths) were measured with the 8-point Windows dialog font,
// whose average character is 6 pixels wide; this scales one to the font, so that the texts it was
// sized for still fit. Never narrower than designed.
int MapDesignPixels(const QFont& font, int pixels);
