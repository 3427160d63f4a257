#pragma once

#include "dialogs/kit/sheet_page.h"
#include "dialogs/options/option_values.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;

// The Proxy page (template 151): the proxy through which the client reaches the server. What the
// user types is kept per proxy type while the sheet is open, so that switching the type back and
// forth shows each type's values again. SOCKS4 takes no user name or password; None takes nothing.
class COptionPageProxy : public CSheetPage
{
    Q_OBJECT
public:
    static constexpr int TemplateId = 151;
    explicit COptionPageProxy(COptionProxyValues& values, QWidget* parent = nullptr);

    void WriteControls() override;
    void ReadControls() override;

    // The stored password once the keyring answered; ignored when the user typed one meanwhile.
    void PasswordArrived(int type, const QString& password);

private:
    struct Entry
    {
        QString server, port, user, password;
        bool passwordTyped = false;
    };
    void OnTypeChange();
    void OnFieldEdited();
    void EnableFields();

    COptionProxyValues& m_values;
    // One entry per proxy type 1 to 3 (index = type - 1).
    std::array<Entry, 3> m_entries;
    QComboBox* m_type = nullptr;
    std::array<QLabel*, 4> m_labels {};
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};
