/*
 * Keeps two opaque byte blobs as binary values in the user hive, one under the profile key and one
 * under its Explorer section. Each write uses the same key and value name as the matching read,
 * and both reads share ReadBinary.
 */
#include "mainwindow/frame_profile.h"

#include "platform/registry_store.h"

CFrameProfile::CFrameProfile(CRegistryStore& userHive)
    : m_hive(userHive)
{ }

QString CFrameProfile::ProfileKey()
{
    // Part of the stored format: with another path, values saved earlier would no longer be found.
    return QStringLiteral("Software\\Local AppWizard-Generated Applications\\Vortelian Brimvault Keystead");
}

QString CFrameProfile::ExplorerSectionKey()
{
    return ProfileKey() + QStringLiteral("\\vortelian_bvt_Explorer");
}

std::optional<QByteArray> CFrameProfile::ReadBinary(const QString& key, const QString& name) const
{
    const std::optional<RegistryValue> value = m_hive.ReadValue(key, name);
    // A missing value, another type and empty data all count as nothing stored, so a returned blob
    // holds at least one byte.
    if (!value || value->type != static_cast<uint32_t>(RegistryType::Binary) || value->data.isEmpty())
        return std::nullopt;
    return value->data;
}

std::optional<QByteArray> CFrameProfile::ReadLayout() const
{
    return ReadBinary(ProfileKey(), QString::fromLatin1(LayoutValueName));
}

bool CFrameProfile::WriteLayout(const QByteArray& layout)
{
    return m_hive.WriteValue(
        ProfileKey(), QString::fromLatin1(LayoutValueName), RegistryValue::FromBinary(layout));
}

std::optional<QByteArray> CFrameProfile::ReadPlacement() const
{
    return ReadBinary(ExplorerSectionKey(), QString::fromLatin1(PlacementValueName));
}

bool CFrameProfile::WritePlacement(const QByteArray& placement)
{
    return m_hive.WriteValue(
        ExplorerSectionKey(), QString::fromLatin1(PlacementValueName), RegistryValue::FromBinary(placement));
}
