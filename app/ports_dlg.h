#pragma once
// The Ports window: the serial devices this machine has, and on Linux a COM name for one of them,
// made as a link in the port-link folder so that the port box's "ComN" opens it. The port box's own
// list stays as it is.
#include "platform/framework/dialog.h"
#include "platform/port_list.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text (a path, a device's name) for a window; a broken sequence shows as '?'.
std::u16string Utf16ForDisplay(std::string_view utf8);

class CPortsDlg : public platform::CDialogEx {
public:
    using Lister = std::function<std::vector<platform::SerialPortEntry>()>;

    // The machine's devices, linked in the user's port-link folder.
    CPortsDlg();
    // For tests: the devices from lister, links in linkDirectory.
    CPortsDlg(Lister lister, std::string linkDirectory);

    // The list's rows as shown, one a device.
    const std::vector<std::u16string>& Rows() const { return m_rows; }
    const std::u16string& Note() const { return m_note; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::CDataExchange& exchange) override;
    bool OnWndMsg(const platform::WindowMessage& message) override;

private:
    static const platform::MessageMapEntry<CPortsDlg> kMessageMap[];

    void OnGiveComName();
    void ShowPorts();
    void ShowNote(std::u16string note);

    Lister m_lister;
    std::string m_linkDirectory;
    std::vector<platform::SerialPortEntry> m_ports;
    std::vector<std::u16string> m_rows;
    std::u16string m_selected;
    std::u16string m_comName = u"Com3";
    std::u16string m_note;
};
