/*
 * Loads a picture from a file and draws it at any size. LoadFromFile picks a path by extension:
 * raster files are decoded into FImage, while metafiles are converted to SVG text by emf2svg or
 * libwmf and parsed into FDrawing. A successful load fills one of the two members and clears the
 * other, and the size and drawing methods look at FDrawing first. The helpers report failure
 * through Fail, which throws, so no partly loaded result reaches the members. ToImage and
 * ToOpaqueImage go through Draw onto a fresh image, except where the stored one already fits.
 */
#include "graphics/Picture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include "core/Errors.h"

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace quorvel {

namespace {

[[noreturn]] void Fail(const std::string& fileName, const std::string& reason) {
    throw EInvalidGraphic("Cannot load the picture '" + fileName + "': " + reason);
}

// The extension after the last dot of the name's last component, without the dot, as written.
std::string ExtensionOf(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // A dot in a folder name starts no extension: in "a.b/c" the dot at 1 lies before the slash at
    // 3, so the result is empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return fileName.substr(dot + 1);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

QByteArray ReadWholeFile(const std::string& fileName) {
    QFile file(QString::fromStdString(fileName));
    if (!QFileInfo(file.fileName()).isFile())
        Fail(fileName, "the file does not exist");
    if (!file.open(QIODevice::ReadOnly))
        Fail(fileName, file.errorString().toStdString());
    return file.readAll();
}

QImage ReadRaster(const std::string& fileName, const std::string& extension) {
    const QString path = QString::fromStdString(fileName);
    if (!QFileInfo(path).isFile())
        Fail(fileName, "the file does not exist");
    // The extension only hints: a file whose content is another known raster format still loads.
    QImageReader reader(path, extension == "jpg" ? QByteArray("jpeg") : QByteArray::fromStdString(extension));
    reader.setDecideFormatFromContent(true);
    // An icon holds several sizes; the largest stretches best.
    QImage best;
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        // The first image is read without a jump, so a format that cannot seek still loads.
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (image.isNull()) {
            // Only a failure on the first image is an error; a damaged later one ends the search
            // with the best found so far.
            if (best.isNull())
                Fail(fileName, reader.errorString().toStdString());
            break;
        }
        // Areas are compared in 64 bits, as the product of two int sides can overflow. Sizes
        // 16x16, 48x48 and 32x32 give 256, 2304 and 1024, so the 48x48 image stays; of equal areas
        // the earlier one stays.
        if (best.isNull() ||
            image.width() * static_cast<qint64>(image.height()) > best.width() * static_cast<qint64>(best.height()))
            best = std::move(image);
    }
    return best;
}

std::uint32_t ReadU32(const QByteArray& data, int offset) {
    std::uint32_t value = 0;
    // memcpy reads at any alignment; the caller must have checked that the four bytes from offset
    // lie within the data.
    std::memcpy(&value, data.constData() + offset, sizeof value);
    return value;  // little-endian host
}

QByteArray EmfToSvg(const std::string& fileName) {
    QByteArray data = ReadWholeFile(fileName);
    // The converter trusts its input; look at the header first so other files get a clear refusal.
    constexpr int kHeaderSize = 88;
    constexpr std::uint32_t kEmrHeader = 1;
    constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
    // The size test comes first, so that the reads at 0 and 40 stay within the data.
    if (data.size() < kHeaderSize || ReadU32(data, 0) != kEmrHeader || ReadU32(data, 40) != kSignature)
        Fail(fileName, "the file is not an enhanced metafile (EMF)");

    generatorOptions options{};
    char emptyNamespace[] = "";
    options.nameSpace = emptyNamespace;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* out = nullptr;
    std::size_t length = 0;
    const int ok = emf2svg(data.data(), static_cast<std::size_t>(data.size()), &out, &length, &options);
    QByteArray svg = ok != 0 && out != nullptr ? QByteArray(out, static_cast<qsizetype>(length)) : QByteArray();
    // The text was copied into svg above, so the converter's buffer is released here, before Fail
    // can throw; free accepts null.
    std::free(out);
    if (svg.isEmpty())
        Fail(fileName, "the enhanced metafile (EMF) is damaged");
    return svg;
}

// Owns a libwmf session and closes it on every path.
class TWmfSession {
  public:
    TWmfSession() {
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&FApi, flags, &options) != wmf_E_None)
            FApi = nullptr;
    }
    ~TWmfSession() {
        if (FApi == nullptr)
            return;
        // Close only what was opened, and do so while the API object still exists.
        if (FOpen)
            wmf_mem_close(FApi);
        wmf_api_destroy(FApi);
    }
    TWmfSession(const TWmfSession&) = delete;
    TWmfSession& operator=(const TWmfSession&) = delete;

    // Converts the metafile to SVG text; empty when it cannot be read.
    QByteArray ToSvg(QByteArray& data) {
        if (FApi == nullptr)
            return {};
        if (wmf_mem_open(FApi, reinterpret_cast<unsigned char*>(data.data()), static_cast<long>(data.size())) !=
            wmf_E_None)
            return {};
        FOpen = true;
        wmfD_Rect bbox{};
        if (wmf_scan(FApi, 0, &bbox) != wmf_E_None)
            return {};
        unsigned int width = 0;
        unsigned int height = 0;
        if (wmf_display_size(FApi, &width, &height, 96, 96) != wmf_E_None || width == 0 || height == 0)
            return {};

        wmf_svg_t* device = WMF_SVG_GetData(FApi);
        device->out = wmf_stream_create(FApi, nullptr);
        device->bbox = bbox;
        device->width = width;
        device->height = height;
        device->flags |= WMF_SVG_INLINE_IMAGES;
        // The result is kept instead of returned at once, so that the output stream is also
        // destroyed after a failed play.
        const bool played = wmf_play(FApi, 0, &bbox) == wmf_E_None;
        char* buffer = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(FApi, device->out, &buffer, &length);
        device->out = nullptr;
        // The buffer belongs to the session: copy it before the session ends.
        return played && buffer != nullptr ? QByteArray(buffer, static_cast<qsizetype>(length)) : QByteArray();
    }

  private:
    wmfAPI* FApi = nullptr;
    bool FOpen = false;
};

QByteArray WmfToSvg(const std::string& fileName) {
    QByteArray data = ReadWholeFile(fileName);
    // The temporary session ends with this statement, while data, which it was opened on, is still
    // alive; svg holds its own copy.
    QByteArray svg = TWmfSession().ToSvg(data);
    if (svg.isEmpty())
        Fail(fileName, "the file is not a readable Windows metafile (WMF)");
    return svg;
}

}  // namespace

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string extension = ExtensionOf(fileName);
    const std::string kind = Lower(extension);
    if (kind == "bmp" || kind == "ico" || kind == "jpg" || kind == "jpeg" || kind == "png" || kind == "gif") {
        // Decoding and conversion work on a local, so a throw leaves the earlier picture in place.
        // At 1920x1080 the conversion below cuts 8,294,400 bytes to 6,220,800.
        QImage image = ReadRaster(fileName, kind);
        // Pictures without alpha are kept in three bytes a pixel: a full-screen background takes a quarter less.
        if (image.format() == QImage::Format_RGB32)
            image.convertTo(QImage::Format_RGB888);
        FImage = std::move(image);
        FDrawing.reset();
        return;
    }
    if (kind == "emf" || kind == "wmf") {
        const QByteArray svg = kind == "emf" ? EmfToSvg(fileName) : WmfToSvg(fileName);
        auto drawing = std::make_shared<QSvgRenderer>(svg);
        // An empty default size would make Width or Height useless to callers, so such a drawing
        // is refused before the members change.
        if (!drawing->isValid() || drawing->defaultSize().isEmpty())
            Fail(fileName, "the metafile draws nothing");
        FDrawing = std::move(drawing);
        FImage = QImage();
        return;
    }
    throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
}

int TPicture::Width() const {
    if (FDrawing)
        return FDrawing->defaultSize().width();
    return FImage.width();
}

int TPicture::Height() const {
    if (FDrawing)
        return FDrawing->defaultSize().height();
    return FImage.height();
}

void TPicture::Draw(QPainter& painter, const QRectF& rect) const {
    if (FDrawing) {
        FDrawing->render(&painter, rect);
    } else if (!FImage.isNull()) {
        // The smoothing hint is set on the caller's painter, so its state is saved and restored
        // around the drawing. A 100x50 picture counts as being at its own size in a 100x50
        // rectangle at (10, 20), but not at (10.5, 20), whose corner differs from its rounded
        // point.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretched, a three-byte picture is drawn from its four-byte form, whose stretching Qt does with other
        // rounding; at its own size it is drawn as it is.
        if (FImage.format() == QImage::Format_RGB888 && rect != QRectF(rect.topLeft().toPoint(), FImage.size()))
            painter.drawImage(rect, FImage.convertToFormat(QImage::Format_RGB32));
        else
            painter.drawImage(rect, FImage);
        painter.restore();
    }
}

QImage TPicture::ToImage(int width, int height) const {
    if (Empty() || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; cleared first, the parts that the picture leaves
    // uncovered stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Draw(painter, QRectF(0, 0, width, height));
    return image;
}

QImage TPicture::ToOpaqueImage(int width, int height, const QColor& under) const {
    if (Empty() || width <= 0 || height <= 0)
        return {};
    // Without alpha and at the exact size the picture hides the whole field, so under plays no
    // part. Callers must accept RGB888 from here as well as RGB32 from the path below.
    if (!FDrawing && FImage.size() == QSize(width, height) &&
        (FImage.format() == QImage::Format_RGB32 || FImage.format() == QImage::Format_RGB888))
        return FImage;
    QImage image(width, height, QImage::Format_RGB32);
    // The image is null when its memory could not be allocated, and a painter cannot draw on it.
    if (image.isNull())
        return image;
    image.fill(under);
    QPainter painter(&image);
    Draw(painter, QRectF(0, 0, width, height));
    return image;
}

}  // namespace quorvel
