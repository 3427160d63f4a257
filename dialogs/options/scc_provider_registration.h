#pragma once

#include <QString>

class CRegistryStore;

// The machine-wide registration of the default source-control provider: under the key
// "SOFTWARE\SourceCodeControlProvider", "ProviderRegKey" names the provider and "ProviderRegBack"
// keeps the one that was registered before this client. Nothing on this platform reads it; it is kept so that
// the Options sheet's box means what it says.
//
// Apply acts only when the user changed the box: registering keeps the previous provider unless that
// is this client already, and unregistering restores the kept provider only while the registration
// still names this client, so another provider that registered since is left alone. Registry
// failures are ignored.
class CSccProviderRegistration
{
public:
    explicit CSccProviderRegistration(CRegistryStore& machine)
        : m_machine(machine)
    { }

    static QString OwnProviderKey();
    static QString DefaultProviderKey();

    // Whether "ProviderRegKey" names this client (without regard to case).
    bool IsThisClient();
    void Apply(bool wasChecked, bool checked);

private:
    CRegistryStore& m_machine;
};
