/*
 * Finds the address behind a help command by turning its id into a value name and reading that
 * value from the user hive. The product page has no command id here and is read by its fixed name
 * through the same helper, so both are trimmed alike.
 */
#include "mainwindow/support_addresses.h"

#include "foundation/registry_helpers.h"
#include "resources/command_ids.h"

namespace SupportAddresses {

QString ValueName(int commandId)
{
    switch (commandId) {
    case CommandId::KnowledgeBase:
        return QString::fromLatin1(KnowledgeBaseValue);
    case CommandId::SupportForum:
        return QString::fromLatin1(SupportForumValue);
    case CommandId::TechnicalSupport:
        return QString::fromLatin1(TechnicalSupportValue);
    default:
        return {};
    }
}

namespace {

QString ReadAddress(CRegistryStore& userHive, const QString& name)
{
    QString address;
    RegReadString(userHive, ExplorerSettingsKey, name, address, QString());
    return address.trimmed();
}

} // namespace

QString Read(CRegistryStore& userHive, int commandId)
{
    const QString name = ValueName(commandId);
    // An id without a value name gives an empty address without a registry read.
    return name.isEmpty() ? QString() : ReadAddress(userHive, name);
}

QString ReadProductPage(CRegistryStore& userHive)
{
    return ReadAddress(userHive, QString::fromLatin1(ProductPageValue));
}

} // namespace SupportAddresses
