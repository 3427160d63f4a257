#pragma once

#include <QRect>
#include <QSize>

class QFont;

// Dialog layouts are given in dialog units: a quarter of the dialog font's average character width
// across, an eighth of its height down. These turn them into pixels for the font.
QRect MapDialogRect(const QFont& font, const QRect& dialogUnits);
QSize MapDialogSize(const QFont& font, const QSize& dialogUnits);
