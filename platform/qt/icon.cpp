// Icons from the bytes of a compiled-in .ico resource, every image of it.
#include "platform/qt/icon_impl.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>
#include <QStyle>

namespace platform {

Icon::Icon() = default;
Icon::~Icon() = default;
Icon::Icon(Icon&&) noexcept = default;
Icon& Icon::operator=(Icon&&) noexcept = default;

Icon Icon::Load(const ResourceTable& resources, int id) {
    Icon loaded;
    const auto bytes = resources.Find(ResourceKind::Icon, id);
    if (bytes.empty()) {
        return loaded;
    }
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    auto impl = std::make_unique<Impl>();
    for (int index = 0; index < reader.imageCount(); ++index) {
        if (!reader.jumpToImage(index)) {
            break;
        }
        const QImage image = reader.read();
        if (!image.isNull()) {
            impl->icon.addPixmap(QPixmap::fromImage(image));
            ++impl->imageCount;
        }
    }
    if (impl->imageCount > 0) {
        loaded.m_impl = std::move(impl);
    }
    return loaded;
}

bool Icon::IsNull() const {
    return m_impl == nullptr;
}

int Icon::ImageCount() const {
    return m_impl ? m_impl->imageCount : 0;
}

int SystemIconSize() {
    return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
}

} // namespace platform
