#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class CRegistryStore;

// Where the main window remembers its docking layout and its window placement between runs: the
// program's profile key of the user hive, as Qt's own blobs (QMainWindow::saveState and saveGeometry).
// The layout is the binary value "vortelian_bvt_NormalLayout" of the profile key; the placement the
// binary value "MainForm_WP" of its section "vortelian_bvt_Explorer".
class CFrameProfile
{
public:
    explicit CFrameProfile(CRegistryStore& userHive);

    std::optional<QByteArray> ReadLayout() const;
    bool WriteLayout(const QByteArray& layout);
    std::optional<QByteArray> ReadPlacement() const;
    bool WritePlacement(const QByteArray& placement);

    static QString ProfileKey();
    static QString ExplorerSectionKey();
    static constexpr const char* LayoutValueName = "vortelian_bvt_NormalLayout";
    static constexpr const char* PlacementValueName = "MainForm_WP";

private:
    std::optional<QByteArray> ReadBinary(const QString& key, const QString& name) const;

    CRegistryStore& m_hive;
};
