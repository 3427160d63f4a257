#pragma once

class QAbstractItemView;
class QWidget;

// The view that shows the file list's rows inside the pane's widget (the widget itself or the first
// view inside it that is not a header); null when there is none.
QAbstractItemView* FileListRowView(QWidget& pane);
