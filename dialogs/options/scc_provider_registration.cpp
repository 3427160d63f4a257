/*
 * Reads and writes the machine's record of the default source-control provider. IsThisClient
 * compares the current value with this client's key, and Apply turns a changed check box into
 * registry writes. Both work on the one store passed to the constructor.
 */
#include "dialogs/options/scc_provider_registration.h"

#include "foundation/registry_helpers.h"

namespace {
const QString kKey = QStringLiteral("SOFTWARE\\SourceCodeControlProvider");
const QString kCurrent = QStringLiteral("ProviderRegKey");
const QString kPrevious = QStringLiteral("ProviderRegBack");

bool SameKey(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

QString CSccProviderRegistration::OwnProviderKey()
{
    return QStringLiteral("Software\\%1\\%2")
        .arg(QStringLiteral("Vortelian"), QStringLiteral("Brimvault Keystead"));
}

QString CSccProviderRegistration::DefaultProviderKey()
{
    return QStringLiteral("Software\\Microsoft\\SourceSafe");
}

bool CSccProviderRegistration::IsThisClient()
{
    QString current;
    RegReadString(m_machine, kKey, kCurrent, current, DefaultProviderKey());
    return SameKey(current, OwnProviderKey());
}

void CSccProviderRegistration::Apply(bool wasChecked, bool checked)
{
    if (wasChecked == checked)
        return;
    RegEnsureKey(m_machine, kKey);
    QString current;
    RegReadString(m_machine, kKey, kCurrent, current, DefaultProviderKey());
    if (checked) {
        // Keeping this client's own key as the previous provider would destroy the only note of
        // whom to give the registration back to.
        if (!SameKey(current, OwnProviderKey()))
            RegWriteString(m_machine, kKey, kPrevious, current);
        RegWriteString(m_machine, kKey, kCurrent, OwnProviderKey());
        return;
    }
    if (!SameKey(current, OwnProviderKey()))
        return;
    QString previous;
    RegReadString(m_machine, kKey, kPrevious, previous, DefaultProviderKey());
    // If the kept value names this client, restoring it would leave the client registered, so the
    // default provider's key is written instead.
    RegWriteString(
        m_machine, kKey, kCurrent, SameKey(previous, OwnProviderKey()) ? DefaultProviderKey() : previous);
}
