#pragma once

#include <QString>

// A tooltip showing text from the server, the disk or the user exactly as it stands.
//
// Qt takes a tooltip for HTML as soon as the text looks like markup, and HTML loads <img src> from
// local files: an item named `<img src="file:...">` would make the client open whatever file the name
// chooses (a FIFO hangs the user-interface thread). Every such text reaches a tooltip through this
// helper (labels showing such text are set to Qt::PlainText). Line breaks are kept (CR LF counts as
// one); lines wrap at WRAP_WIDTH pixels when it is positive and never otherwise. Empty text gives an
// empty tooltip (none).
QString PlainToolTip(const QString& text, int wrapWidth = 0);
