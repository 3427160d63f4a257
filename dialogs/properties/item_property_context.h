#pragma once

#include <QString>

#include <functional>

class CDirectoryCache;
class CProgressRunner;

// What the file and project property pages use beyond their item: the runner for their requests,
// the session's directory cache (read between operations), the logged-in user and this computer's
// name, and the main window's reactions to a recover.
struct CItemPropertyContext
{
    CProgressRunner* runner = nullptr;
    CDirectoryCache* cache = nullptr;
    QString userName;
    QString computerName;
    std::function<void()> refreshFileList;
    std::function<void(const QString& project)> selectProjectInTree;
};
