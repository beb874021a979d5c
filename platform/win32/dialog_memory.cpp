// DLGTEMPLATEEX: a header, the menu, class, caption and font, then each item on a 4-byte
// boundary with its class (a predefined class by atom), its text and no creation data.
#include "platform/win32/dialog_memory.h"

#include <string_view>

namespace platform::win32 {
namespace {

class TemplateWriter {
public:
    void Word(std::uint16_t value) { m_words.push_back(value); }
    void Dword(std::uint32_t value) {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    void Text(std::u16string_view text) {
        m_words.insert(m_words.end(), text.begin(), text.end());
        Word(0);
    }
    void Atom(std::uint16_t atom) {
        Word(0xFFFF);
        Word(atom);
    }
    void AlignToDword() {
        if (m_words.size() % 2 != 0) {
            Word(0);
        }
    }
    std::vector<std::uint16_t> Take() { return std::move(m_words); }

private:
    std::vector<std::uint16_t> m_words;
};

std::uint16_t ClassAtom(ControlClass controlClass) {
    switch (controlClass) {
    case ControlClass::Button:
        return 0x0080;
    case ControlClass::Static:
        return 0x0082;
    case ControlClass::ListBox:
        return 0x0083;
    case ControlClass::ComboBox:
        return 0x0085;
    }
    return 0x0082;
}

bool IsPicture(const ControlTemplate& control) {
    const std::uint32_t type = control.StaticType();
    return control.controlClass == ControlClass::Static && (type == ss::Bitmap || type == ss::Icon);
}

void WriteItem(TemplateWriter& out, const ControlTemplate& control) {
    out.AlignToDword();
    out.Dword(0); // help id
    out.Dword(control.exStyle);
    out.Dword(control.style);
    out.Short(control.x);
    out.Short(control.y);
    out.Short(control.width);
    out.Short(control.height);
    out.Dword(static_cast<std::uint32_t>(control.id));
    out.Atom(ClassAtom(control.controlClass));
    out.Text(IsPicture(control) ? std::u16string_view() : control.text);
    out.Word(0); // no creation data
}

} // namespace

std::vector<std::uint16_t> BuildDialogTemplate(const DialogTemplate& dialogTemplate) {
    TemplateWriter out;
    out.Word(1);      // version
    out.Word(0xFFFF); // extended template
    out.Dword(0);     // help id
    out.Dword(dialogTemplate.exStyle);
    out.Dword(dialogTemplate.style);
    out.Word(static_cast<std::uint16_t>(dialogTemplate.controls.size()));
    out.Short(0);
    out.Short(0);
    out.Short(dialogTemplate.width);
    out.Short(dialogTemplate.height);
    out.Word(0); // no menu
    out.Word(0); // the dialog class
    out.Text(dialogTemplate.caption);
    if ((dialogTemplate.style & ds::SetFont) != 0) {
        out.Word(static_cast<std::uint16_t>(dialogTemplate.pointSize));
        out.Word(0);      // weight
        out.Word(0x0100); // not italic, character set 1 (the default)
        out.Text(dialogTemplate.fontName);
    }
    for (const ControlTemplate& control : dialogTemplate.controls) {
        WriteItem(out, control);
    }
    return out.Take();
}

} // namespace platform::win32
