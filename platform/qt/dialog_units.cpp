// Base units of the dialog font as the toolkit resolves it. "MS Shell Dlg" is not a real
// font: on Linux fontconfig substitutes its sans-serif default for it (DejaVu Sans on Debian),
// and the base units come from that font at the given size, so the layout follows the font.
#include "platform/framework/dialog_units.h"

#include "platform/qt/qt_text.h"

#include <QFont>
#include <QFontMetrics>

namespace platform {

DialogBaseUnits FontBaseUnits(std::u16string_view family, int pointSize) {
    const QFont font(qt::ToQString(family), pointSize);
    const QFontMetrics metrics(font);
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return BaseUnitsFromFontMetrics(alphabetWidth, metrics.height());
}

} // namespace platform
