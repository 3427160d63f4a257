#pragma once

#include <QColor>
#include <QString>

// What the program's menus compute about their items' looks; Qt's menus draw them.

// The label of a menu item's text: the text before its first tab.
QString MenuItemLabel(const QString& text);
// The accelerator shown at the right: the text after its last tab; empty without a tab.
QString MenuItemAccelerator(const QString& text);
// The mnemonic of a menu item's or a control's text: the character after its first single "&",
// lower-cased ("&&" shows an ampersand); null when the text has none.
QChar MnemonicOf(const QString& text);

// Moves each of red, green and blue by factor towards 255 (truncated), for 0 < factor <= 1; any other
// factor leaves the colour as it is. The flat menus fill a selected item with the highlight blended by
// 0.7 and a checked icon's box with it blended by 0.85.
QColor BlendTowardWhite(const QColor& colour, double factor);
