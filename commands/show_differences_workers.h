#pragma once

#include "commands/item_command_router.h"

#include <QString>

#include <cstdint>
#include <functional>

class CClientOptions;
class CDirectoryCache;
class QWidget;

// What the Show Differences dialog is opened with: file mode (true) or project mode, and per side a
// path, a type text ("Latest Version", "Version" or "Label") and a version number or label name.
struct CShowDifferencesRequest
{
    bool fileMode = true;
    QString sourcePath;
    QString sourceType;
    QString sourceVersion;
    QString targetPath;
    QString targetType;
    QString targetVersion;

    bool operator==(const CShowDifferencesRequest&) const = default;
};

// Type texts of a side of the Show Differences dialog.
namespace DiffSideText {
inline const QString Latest = QStringLiteral("Latest Version");
inline const QString Version = QStringLiteral("Version");
inline const QString Label = QStringLiteral("Label");
} // namespace DiffSideText

// The Show Differences dialog, opened modally over parent; it runs its comparison itself after OK.
// The dialogs layer implements it; tests record the requests.
class IShowDifferencesDialog
{
public:
    virtual ~IShowDifferencesDialog() = default;
    virtual void OpenShowDifferences(const CShowDifferencesRequest& request, QWidget* parent) = 0;
};

// The direct comparison of two server versions in the compare program. Returns the operation's result;
// settled is set when the operation told the result itself instead of opening the program, and then
// identical says whether the files are equal. User-interface thread; blocks while it runs.
class ICompareRunner
{
public:
    virtual ~ICompareRunner() = default;
    virtual int CompareServerVersions(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int idsKnown,
        const QString& program, int files, int recursive, int eolStyle, int fileTimeMode, int& settled,
        int& identical, int& cancelled, QString& message)
        = 0;
};

// What the Show Differences workers use of the main window; every member must outlive them.
struct CShowDifferencesContext
{
    std::function<CDirectoryCache*()> cache;
    ICompareRunner* runner = nullptr;
    IShowDifferencesDialog* dialog = nullptr;
    std::function<CClientOptions()> loadOptions;
    // Whether a program file exists at the path (a seam for tests).
    std::function<bool(const QString& path)> fileExists;
    std::function<void(const QString& text, int kind)> writeOutput;
    // An information box; parent may be null (no owner).
    std::function<void(const QString& text, QWidget* parent)> inform;
    QWidget* mainWindow = nullptr;
};

// The main window's Show Differences command and the compare workers that other windows call: open
// the Show Differences dialog prefilled (an item against its local copy, a version against the
// latest, a project at a label against its latest version), or compare two server versions directly
// and tell the result when the operation settled it without the compare program.
// User-interface thread.
class CShowDifferencesWorkers
{
public:
    explicit CShowDifferencesWorkers(CShowDifferencesContext context);

    // The handler of Show Differences: the project in the tree, or one or two rows of the file list.
    void OnShowDifferences(const CItemSelection& selection);

    void CompareVersionWithLatest(bool isFile, const QString& serverPath, QWidget* parent);
    void CompareVersions(
        bool isFile, const QString& path, uint64_t itemId, uint64_t version, QWidget* parent);
    void CompareWithLabel(
        const QString& projectPath, uint64_t projectId, const QString& label, QWidget* parent);
    void CompareServerFiles(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, bool isFile, QWidget* parent);
    // True when the compare program exists; else the error line "Diff tool does not exist." and a
    // box that says what to install or set.
    bool CheckCompareToolExists();

private:
    void CompareTwoSelectedFiles(const QString& project, const QStringList& names);
    void RunServerComparison(const QString& firstPath, uint64_t firstId, uint64_t firstVersion,
        const QString& secondPath, uint64_t secondId, uint64_t secondVersion, int files, int recursive,
        const CClientOptions& options, QWidget* messageParent);

    CShowDifferencesContext m_context;
};
