#pragma once

class CListFormView;
class CMainFrame;

// Puts the file list view into the frame's client area: it reads the session's directory cache and the
// working folder's "bvtk.scc" when it refills, refills after every operation that changed files or
// listings, empties itself on login changes, and reports its count, sort, focus and double clicks to the
// frame.
CListFormView* InstallFileListView(CMainFrame& frame);
