#pragma once

#include "commands/show_differences_workers.h"
#include "compare/compare_side.h"
#include "foundation/shared_records.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CClientOptions;
class CDirectoryCache;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
struct CProjectDifferenceSetup;

// The file-open box of a side's "Local Path...": its filters, first the one of the side's current
// extension when it has one, then all files, and the extension a typed name without one gets.
struct CLocalFileBox
{
    QStringList filters;
    QString defaultSuffix;
};
CLocalFileBox LocalFileBoxFor(const QString& currentPath);

// The comparisons the Show Differences dialog starts, as the progress runner offers them. Each returns
// the operation's result; the runner reports failures itself. User-interface thread.
class IShowDifferencesRunner : public ICompareRunner
{
public:
    virtual int CompareLocalItems(const QString& firstPath, const QString& secondPath, const QString& program,
        int files, QString& message)
        = 0;
    virtual int CompareWithServerVersion(const QString& localPath, const QString& serverPath, uint64_t itemId,
        uint64_t version, int idsKnown, const QString& program, int files, int recursive, int eolStyle,
        int compareMode, int fileTimeMode, int& settled, int& identical, int& cancelled, QString& message)
        = 0;
    virtual int GetItemLabels(const QString& path, uint64_t itemId, int idKnown, CLabelRecordArray& labels,
        int& cancelled, QString& message)
        = 0;
};

// What the dialog uses of the program; every member must outlive it.
struct CShowDifferencesEnvironment
{
    IShowDifferencesRunner* runner = nullptr;
    std::function<CDirectoryCache*()> cache;
    std::function<CClientOptions()> loadOptions;
    std::function<bool(const QString& path)> fileExists;
    std::function<void(const QString& text, int kind)> writeOutput;
    // Runs the project comparison of the setup's sides and shows the Project Difference window
    // modally; an error text when the comparison failed.
    std::function<void(CProjectDifferenceSetup& setup, QWidget* parent)> openProjectDifference;
    // The file-open box (file mode) and the folder box starting at the side's path (project mode);
    // empty when cancelled.
    std::function<QString(const CLocalFileBox& box, QWidget* parent)> chooseLocalFile;
    std::function<QString(const QString& startFolder, QWidget* parent)> chooseLocalFolder;
    // The Items in Repository chooser asking for a file (fileMode) or a project; empty when cancelled.
    std::function<QString(bool fileMode, QWidget* parent)> chooseServerPath;
    // The version browser over the server item's history; the chosen version text, empty when cancelled
    // or when the item is unknown.
    std::function<QString(const QString& path, bool fileMode, QWidget* parent)> pickVersion;
    // The label picker over the item's labels; the chosen label's name, empty when cancelled.
    std::function<QString(const QString& path, const CLabelRecordArray& labels, QWidget* parent)> pickLabel;
    // Opens the dialog's help topic (Help and F1).
    std::function<void()> showHelp;
};

// A version text as a number: leading blanks, then the leading decimal digits read as unsigned 64-bit;
// no digits (or more than 64 bits) gives 0, the latest version.
uint64_t ParseVersionText(const QString& text);

// The Show Differences dialog: two sides, each a local path or a server path ("$/...") at its latest
// version, a version or a label. In file mode OK compares the two files in the compare program through
// the runner; in project mode it compares the two folders or projects and shows the Project Difference
// window. It stays open when a path is invalid, the compare program is missing or a label is not on
// the item. Modal, user-interface thread.
class CShowDifferencesDialog : public QDialog
{
public:
    CShowDifferencesDialog(
        const CShowDifferencesRequest& request, CShowDifferencesEnvironment environment, QWidget* parent);

    QLineEdit* SourcePath() const { return m_path[0]; }
    QLineEdit* TargetPath() const { return m_path[1]; }
    QComboBox* SourceType() const { return m_type[0]; }
    QComboBox* TargetType() const { return m_type[1]; }
    QPushButton* PickButton(int side) const { return m_pick[side]; }
    QLineEdit* SourceVersion() const { return m_version[0]; }
    QLineEdit* TargetVersion() const { return m_version[1]; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* HelpButton() const { return m_help; }
    QCheckBox* ShowBox(int index) const { return m_show[index]; }

    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Opens as wide as the longer path needs to show whole, within three fifths of the screen.
    void OpenWideEnoughForThePaths();
    void ShowHelp();
    struct Side
    {
        QString path;
        QString type;
        QString version;
        uint64_t itemId = 0;
        bool server = false;
    };

    void BuildSide(int side, const CShowDifferencesRequest& request, class QGridLayout* grid, int row);
    void UpdateControls();
    void ChooseLocalPath(int side);
    void Pick(int side);
    QString PickLabel(const Side& side);
    Side ReadSide(int side) const;
    bool ValidatePaths(Side& source, Side& target);
    bool FindLabel(const Side& side, CLabelRecord& label);
    bool ResolveVersion(const Side& side, uint64_t& version);
    bool CompareFiles(const Side& source, const Side& target);
    bool CompareProjects(const Side& source, const Side& target);
    bool FillCompareSide(const Side& side, CCompareSide& out);

    bool m_fileMode;
    CShowDifferencesEnvironment m_environment;
    QLineEdit* m_path[2] {};
    QComboBox* m_type[2] {};
    QLabel* m_versionCaption[2] {};
    QLineEdit* m_version[2] {};
    QPushButton* m_pick[2] {};
    QCheckBox* m_recursive = nullptr;
    QCheckBox* m_show[4] {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_help = nullptr;
};
