#include "app/ports_dlg.h"

#include "platform/framework/desktop.h"
#include "platform/serial_device.h"
#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"

#include <algorithm>

namespace {

using Entry = platform::MessageMapEntry<CPortsDlg>;

std::u16string Widened(const std::string& text) {
    return Utf16ForDisplay(text);
}

#ifdef _WIN32
constexpr std::u16string_view kNote = u"These COM names are the system's own: type one into the port box.";
#else
constexpr std::u16string_view kNote =
    u"Choose a device and a COM name: the port box's COM name then opens that device.";
#endif

} // namespace

std::u16string Utf16ForDisplay(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back(byte);
        } else if ((byte & 0xE0) == 0xC0 && i + 1 < text.size()) {
            out.push_back(static_cast<char16_t>(((byte & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
        } else if ((byte & 0xF0) == 0xE0 && i + 2 < text.size()) {
            const auto second = static_cast<unsigned char>(text[++i]);
            const auto third = static_cast<unsigned char>(text[++i]);
            out.push_back(static_cast<char16_t>(((byte & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F)));
        } else {
            out.push_back(u'?');
        }
    }
    return out;
}

const platform::MessageMapEntry<CPortsDlg> CPortsDlg::kMessageMap[] = {
    Entry::Clicked(IDC_PORTS_LINK, &CPortsDlg::OnGiveComName),
};

#ifdef _WIN32
CPortsDlg::CPortsDlg() : CPortsDlg([] { return platform::ListSerialPorts(); }, {}) {}
#else
CPortsDlg::CPortsDlg() : CPortsDlg([] { return platform::ListSerialPorts(); }, platform::PortLinkDirectory()) {}
#endif

CPortsDlg::CPortsDlg(Lister lister, std::string linkDirectory)
    : CDialogEx(*TessaryDialogTemplate(IDD_PORTS), TessaryResources()), m_lister(std::move(lister)),
      m_linkDirectory(std::move(linkDirectory)) {}

bool CPortsDlg::OnWndMsg(const platform::WindowMessage& message) {
    return platform::DispatchMessageMap<CPortsDlg>(*this, kMessageMap, message);
}

void CPortsDlg::DoDataExchange(platform::CDataExchange& exchange) {
    CDialogEx::DoDataExchange(exchange);
    // Nothing chosen yet stays so: an empty text would choose the first row.
    if (exchange.m_bSaveAndValidate || !m_selected.empty()) {
        platform::DDX_LBString(exchange, IDC_PORTS_LIST, m_selected);
    }
    platform::DDX_CBString(exchange, IDC_PORTS_COM, m_comName);
}

bool CPortsDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ShowPorts();
    ShowNote(std::u16string(m_ports.empty() ? u"No serial device was found." : kNote));
    UpdateData(false);
    return true;
}

void CPortsDlg::ShowPorts() {
    m_ports = m_lister();
    m_rows.clear();
    for (const platform::SerialPortEntry& port : m_ports) {
        std::u16string row = Widened(port.description);
#ifdef _WIN32
        if (port.description.find(port.kernelName) == std::string::npos) {
            row = Widened(port.kernelName) + u" - " + row;
        }
#else
        row += u" (" + Widened(port.kernelName) + u")";
        if (const unsigned number = platform::ComNumberOf(m_linkDirectory, port.path); number != 0) {
            row += u" - Com" + Widened(std::to_string(number));
        }
#endif
        m_rows.push_back(row);
    }
    platform::SetListItems(*this, IDC_PORTS_LIST, m_rows);
}

void CPortsDlg::ShowNote(std::u16string note) {
    m_note = std::move(note);
    platform::SetControlText(*this, IDC_PORTS_NOTE, m_note);
}

void CPortsDlg::OnGiveComName() {
#ifndef _WIN32
    UpdateData(true);
    const auto row = std::find(m_rows.begin(), m_rows.end(), m_selected);
    const unsigned number = platform::ComPortNumber(m_comName);
    if (row == m_rows.end() || m_selected.empty()) {
        ShowNote(u"Choose a device in the list first.");
        return;
    }
    if (number == 0) {
        ShowNote(u"Type a COM name such as Com3.");
        return;
    }
    // A copy: the list is read again below.
    const std::string path = m_ports[static_cast<std::size_t>(row - m_rows.begin())].path;
    std::string error;
    if (!platform::LinkComName(m_linkDirectory, number, path, error)) {
        ShowNote(Widened(error));
        return;
    }
    ShowPorts();
    ShowNote(u"\"Com" + Widened(std::to_string(number)) + u"\" in the port box now opens " + Widened(path) + u".");
    UpdateData(false);
#endif
}
