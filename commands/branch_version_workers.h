#pragma once

#include "commands/structure_workers.h"

#include <QString>

#include <cstdint>

class QWidget;

// Where a branch from the history or label windows starts: a file at a version, a project at a
// version, or a project as a label holds it (the two values of the label entry, passed on unchanged).
struct CBranchSource
{
    enum class Kind { FileVersion, ProjectVersion, Label };
    Kind kind = Kind::FileVersion;
    QString path;
    uint64_t itemId = 0;
    uint64_t version = 0;
    uint64_t size = 0;
    uint64_t modificationTime = 0;
    uint64_t checkInTime = 0;
    uint64_t firstLabelValue = 0;
    uint64_t secondLabelValue = 0;
};

// The branch entry points of the history, view-project and label windows: each opens the Share to
// dialog in its branch form on the source; its action branches the source into the picked project
// (a project under a name asked for with the New Name dialog) through one runner call and brings the
// main window up to date. The dialog stays open while the branch fails or the name is cancelled.
// Results are true exactly when a branch succeeded. User-interface thread, between operations.
class CBranchVersionWorkers
{
public:
    explicit CBranchVersionWorkers(CStructureContext context);

    bool BranchFileVersion(const QString& path, uint64_t itemId, uint64_t version, uint64_t size,
        uint64_t modificationTime, uint64_t checkInTime, QWidget* parent);
    bool BranchProjectVersion(const QString& path, uint64_t projectId, uint64_t version, QWidget* parent);
    bool BranchFromLabel(
        const QString& path, uint64_t firstLabelValue, uint64_t secondLabelValue, QWidget* parent);

    // The action of the dialog: the source branched into target; false keeps the dialog open.
    bool BranchSourceTo(
        const CBranchSource& source, const QString& target, const QString& comment, QWidget* parent);

private:
    bool Open(const CBranchSource& source, QWidget* parent);
    CDirectoryCache* Cache() const;

    CStructureContext m_context;
};
