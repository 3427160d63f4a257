// What the gallery checks on every window it saves, besides the picture: texts cut by their control,
// cut column titles, list cells whose sample text the column cuts, toolbars whose buttons spill into
// the overflow menu and controls lying on top of one another, the faults easiest to miss when looking
// at a picture.
#pragma once

#include <QStringList>

class QWidget;

// One line per fault found among the window's visible controls, each naming the controls by their
// object names and texts.
QStringList FindLayoutFaults(const QWidget& window);

// Two controls of the window, or two items of one of its menus, that carry the same mnemonic, so that
// Alt with that letter (or the letter in the menu) cannot reach each of them: one line per clash.
QStringList FindMnemonicFaults(const QWidget& window);

// A dialog that opens with the focus on a button other than its default one, where a blank typed as
// text would press it: one line naming the button, or none.
QStringList FindFocusFaults(const QWidget& window);
