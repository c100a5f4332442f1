/*
 * Checks loading, refusing and stretching of pictures against files that the tests write
 * themselves. Raster files come from Qt, while the metafiles are put together record by record in
 * memory, so their size and colour are known exactly. Each test writes into the fixture's
 * temporary folder, loads the path into a picture, renders it and compares pixels, within a
 * tolerance where a format or blending may round. Failed loads are checked both for their message
 * and for leaving the earlier picture in place.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "core/Errors.h"
#include "graphics/Picture.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel {
namespace {

// Little-endian record writer for the metafiles below.
struct TBytes {
    std::vector<std::uint8_t> Data;
    // Keeps only the low 16 bits of the value, whatever the upper half holds.
    void U16(std::uint32_t v) {
        Data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        Data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    void U32(std::uint32_t v) {
        // Low half first, so 0x9AC6CDD7 is stored as D7 CD C6 9A.
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Overwrites four bytes that must already be there; it does not grow Data. It serves length
    // fields that come before the data they count.
    void Patch32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            Data[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    }
};

// An enhanced metafile 100 x 50 pixels, filled with one solid rectangle of the colour (0x00BBGGRR).
std::vector<std::uint8_t> SolidEmf(std::uint32_t colorref) {
    TBytes b;
    // A record starts with its type and its length in bytes. The comma operator runs the calls
    // from left to right, so the bytes land in reading order.
    b.U32(1), b.U32(88);                                                  // EMR_HEADER
    b.U32(0), b.U32(0), b.U32(99), b.U32(49);                             // bounds, device units
    b.U32(0), b.U32(0), b.U32(2646), b.U32(1323);                         // frame, 0.01 mm
    b.U32(0x464D4520), b.U32(0x10000), b.U32(0), b.U32(6);                // signature, version, bytes, records
    b.U16(2), b.U16(0), b.U32(0), b.U32(0), b.U32(0);                     // handles, reserved, description, palette
    b.U32(1024), b.U32(768), b.U32(270), b.U32(203);                      // reference device
    // Creates a solid brush as object 1; the next record selects it by that number, as object 0
    // stands for the metafile itself.
    b.U32(39), b.U32(24), b.U32(1), b.U32(0), b.U32(colorref), b.U32(0);  // EMR_CREATEBRUSHINDIRECT
    b.U32(37), b.U32(12), b.U32(1);                                       // EMR_SELECTOBJECT
    b.U32(43), b.U32(24), b.U32(0), b.U32(0), b.U32(100), b.U32(50);      // EMR_RECTANGLE
    b.U32(14), b.U32(20), b.U32(0), b.U32(16), b.U32(20);                 // EMR_EOF
    // The total length sits at byte 48: 8 bytes of type and size, 16 each of bounds and frame,
    // then signature and version. It is known only now: 88 + 24 + 12 + 24 + 20 = 168.
    b.Patch32(48, static_cast<std::uint32_t>(b.Data.size()));
    return b.Data;
}

// A placeable Windows metafile of 100 x 50 units at 96 per inch, one solid rectangle of the colour.
std::vector<std::uint8_t> SolidWmf(std::uint32_t colorref) {
    TBytes b;
    b.U32(0x9AC6CDD7), b.U16(0), b.U16(0), b.U16(0), b.U16(100), b.U16(50), b.U16(96), b.U32(0);
    std::uint16_t checksum = 0;
    // The checksum is the XOR of the ten 16-bit words written so far, so it has to be taken before
    // it is appended itself.
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= static_cast<std::uint16_t>(b.Data[i] | (b.Data[i + 1] << 8));
    b.U16(checksum);
    // Offset 22, where the standard header starts. Its length field leaves out the placeable
    // header in front of it.
    const std::size_t header = b.Data.size();
    // Sizes from here on count 16-bit words: this header has 9 and the largest record 7.
    b.U16(1), b.U16(9), b.U16(0x300), b.U32(0), b.U16(1), b.U32(7), b.U16(0);
    b.U32(5), b.U16(0x020B), b.U16(0), b.U16(0);                         // SETWINDOWORG
    // Parameters come in reverse order, y before x, so the extent below is written 50, 100 for a
    // width of 100 and a height of 50. The rectangle likewise goes bottom, right, top, left.
    b.U32(5), b.U16(0x020C), b.U16(50), b.U16(100);                      // SETWINDOWEXT
    b.U32(7), b.U16(0x02FC), b.U16(0), b.U32(colorref), b.U16(0);        // CREATEBRUSHINDIRECT
    // Objects are numbered from 0 here, unlike in the enhanced format.
    b.U32(4), b.U16(0x012D), b.U16(0);                                   // SELECTOBJECT
    b.U32(7), b.U16(0x041B), b.U16(50), b.U16(100), b.U16(0), b.U16(0);  // RECTANGLE
    b.U32(3), b.U16(0);                                                  // EOF
    // In words: 9 for the header and 5 + 5 + 7 + 4 + 7 + 3 for the records make 40, stored 6 bytes
    // into the standard header.
    b.Patch32(header + 6, static_cast<std::uint32_t>((b.Data.size() - header) / 2));
    return b.Data;
}

// A 1 x 1 GIF whose one pixel is the first palette entry, pure blue.
const std::vector<std::uint8_t> kBlueGif = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                            0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                            0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

class PictureTest : public ::testing::Test {
  protected:
    // Builds the path only; the file need not exist, which the tests of missing files rely on.
    std::string Path(const std::string& name) const {
        return FDir.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        QFile file(QString::fromStdString(Path(name)));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        // The file is closed, and its buffer written out, when it goes out of scope here, before
        // the caller can open the path.
        return Path(name);
    }

    // A solid picture of the colour saved by Qt in the format.
    std::string WriteSolid(const std::string& name, const char* format, QColor color, int width = 24,
                           int height = 16) const {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        // The format is passed explicitly, so the odd spelling of an extension plays no part in
        // how the file is written.
        EXPECT_TRUE(image.save(QString::fromStdString(Path(name)), format));
        return Path(name);
    }

    // Creates its folder when constructed and removes it with its contents when destroyed. As each
    // test gets a fixture of its own, names cannot clash between tests.
    QTemporaryDir FDir;
};

::testing::AssertionResult Near(QColor actual, QColor expected, int tolerance = 8) {
    // Compares the three colour channels and leaves out alpha. The default of 8 leaves room for
    // lossy formats such as JPEG.
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

TEST_F(PictureTest, LoadsEveryFormatByExtensionInAnyCase) {
    struct Case {
        std::string path;
        QColor color;
        int width, height;
    };
    // Metafile colours carry red in the low byte, so 0x000000FF is red and 0x0000FF00 green. The
    // EMF is expected at 99 x 49, the differences of its header's bounds, while the WMF has the
    // full 100 x 50 of its placeable header.
    const std::vector<Case> cases = {
        {WriteSolid("a.bmp", "BMP", Qt::red), Qt::red, 24, 16},
        {WriteSolid("b.BMP", "BMP", Qt::green), Qt::green, 24, 16},
        {WriteSolid("c.ico", "ICO", Qt::blue, 32, 32), Qt::blue, 32, 32},
        {WriteSolid("d.Jpg", "JPEG", Qt::yellow), Qt::yellow, 24, 16},
        {WriteSolid("e.jpeg", "JPEG", Qt::cyan), Qt::cyan, 24, 16},
        {WriteSolid("f.PNG", "PNG", Qt::magenta), Qt::magenta, 24, 16},
        {WriteBytes("g.gif", kBlueGif), Qt::blue, 1, 1},
        {WriteBytes("h.emf", SolidEmf(0x000000FF)), Qt::red, 99, 49},
        {WriteBytes("i.WMF", SolidWmf(0x0000FF00)), Qt::green, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TPicture picture;
        // The checks below need a loaded picture, so a failure here ends the test.
        ASSERT_NO_THROW(picture.LoadFromFile(c.path));
        EXPECT_FALSE(picture.Empty());
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        const QImage image = picture.ToImage();
        // Samples the middle, away from any outline. For the 1 x 1 GIF, 1 / 2 gives 0, its only
        // pixel.
        EXPECT_TRUE(Near(image.pixelColor(c.width / 2, c.height / 2), c.color));
    }
}

TEST_F(PictureTest, RefusesUnknownExtensionsNamingThemAsWritten) {
    // The case of the extension is kept in the message, and a name without one, or with nothing
    // after its dot, is reported as a bare dot. A dot in a folder's name does not count.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x.tiff", "Unknown picture file extension (.tiff)"},
        {"x.Txt", "Unknown picture file extension (.Txt)"},
        {"noextension", "Unknown picture file extension (.)"},
        {"folder.bmp/noextension", "Unknown picture file extension (.)"},
        {"trailing.", "Unknown picture file extension (.)"},
    };
    for (const auto& [name, text] : cases) {
        TPicture picture;
        // None of these files is created, so the extension has to be judged before the file is
        // looked for; otherwise the message would be that of a missing file.
        EXPECT_THROW_MSG(picture.LoadFromFile(Path(name)), EInvalidGraphic, text);
    }
}

TEST_F(PictureTest, UnreadableFileRaisesAndKeepsThePreviousPicture) {
    const std::vector<std::uint8_t> garbage(200, 0x5A);
    struct Case {
        std::string path;
        std::string reason;  // empty: the image reader's own words
    };
    const std::vector<Case> cases = {
        {Path("missing.bmp"), "the file does not exist"},
        {WriteBytes("damaged.bmp", garbage), ""},
        {WriteBytes("damaged.jpg", garbage), ""},
        {WriteBytes("damaged.emf", garbage), "the file is not an enhanced metafile (EMF)"},
        {WriteBytes("damaged.wmf", garbage), "the file is not a readable Windows metafile (WMF)"},
    };
    TPicture picture;
    // One picture goes through all the cases. Its size of 5 x 7 and its colour belong to none of
    // the broken files, so any trace of a failed load would show.
    picture.LoadFromFile(WriteSolid("good.png", "PNG", Qt::red, 5, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string prefix = "Cannot load the picture '" + c.path + "': ";
        try {
            picture.LoadFromFile(c.path);
            // Reached only if the load did not throw. It records a failure and lets the loop go on
            // to the checks below.
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& error) {
            const std::string text = error.what();
            if (c.reason.empty()) {
                // Searching backwards from position 0 can only match at the start, so this asks
                // whether the text begins with the prefix. The next check wants some reason after
                // it, whose wording belongs to the image reader.
                EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
                EXPECT_GT(text.size(), prefix.size()) << text;
            } else {
                EXPECT_EQ(text, prefix + c.reason);
            }
        }
        // Checked after every failure: a load must be complete before it replaces what the picture
        // holds.
        EXPECT_EQ(picture.Width(), 5);
        EXPECT_EQ(picture.Height(), 7);
        EXPECT_TRUE(Near(picture.ToImage().pixelColor(2, 3), Qt::red));
    }
}

TEST_F(PictureTest, StretchesRasterAndMetafileToAnySize) {
    QImage halves(2, 1, QImage::Format_RGB32);
    halves.setPixelColor(0, 0, Qt::red);
    halves.setPixelColor(1, 0, Qt::blue);
    ASSERT_TRUE(halves.save(QString::fromStdString(Path("halves.bmp")), "BMP"));
    TPicture raster;
    raster.LoadFromFile(Path("halves.bmp"));
    const QImage wide = raster.ToImage(400, 30);
    ASSERT_EQ(wide.size(), QSize(400, 30));
    // Stretched 200 times, the two source pixels have their centres at x = 100 and x = 300.
    // Smoothing blends only between those, so 20 and 380 show pure colours.
    EXPECT_TRUE(Near(wide.pixelColor(20, 15), Qt::red));
    EXPECT_TRUE(Near(wide.pixelColor(380, 15), Qt::blue));

    TPicture drawing;
    drawing.LoadFromFile(WriteBytes("solid.emf", SolidEmf(0x00FF0000)));
    const QImage large = drawing.ToImage(1000, 500);
    ASSERT_EQ(large.size(), QSize(1000, 500));
    EXPECT_TRUE(Near(large.pixelColor(500, 250), Qt::blue));
    // A point close to the far corner shows that the drawing is scaled to the whole image and not
    // just placed in it at its own size.
    EXPECT_TRUE(Near(large.pixelColor(980, 480), Qt::blue));

    // Without a picture, or with no width, the result is a null image and not an error.
    EXPECT_TRUE(TPicture().ToImage(10, 10).isNull());
    EXPECT_TRUE(raster.ToImage(0, 10).isNull());
}

// An opaque picture is kept in three bytes a pixel; at its own size and stretched to any other, it draws the
// pixels of the bitmap as read, whose stretching Qt rounds differently from that of the smaller form.
TEST_F(PictureTest, OpaquePicturesDrawThePixelsOfTheBitmapAsRead) {
    QImage read(240, 135, QImage::Format_RGB32);
    for (int y = 0; y < read.height(); ++y) {
        // Neighbouring pixels differ strongly in each channel, so a change in how stretching
        // rounds shows up. BMP stores them without loss.
        for (int x = 0; x < read.width(); ++x)
            read.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y * 11) % 256, (x ^ y) * 5 % 256));
    }
    ASSERT_TRUE(read.save(QString::fromStdString(Path("field.bmp")), "BMP"));
    TPicture picture;
    picture.LoadFromFile(Path("field.bmp"));
    // Its own size, a smaller one, one that is a pixel wider and a pixel lower, and a larger one.
    for (const QSize size : {QSize(240, 135), QSize(100, 60), QSize(241, 134), QSize(500, 300)}) {
        // QImage treats images of different formats as unequal, so this has to be the format that
        // ToImage returns.
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), read);
        painter.end();
        EXPECT_EQ(picture.ToImage(size.width(), size.height()), expected) << size.width() << "x" << size.height();
    }
    // The picture has no transparency, so none of the black may show through. The conversion
    // brings both sides to one format for the comparison.
    EXPECT_EQ(picture.ToOpaqueImage(240, 135, Qt::black).convertToFormat(QImage::Format_RGB32), read);
}

TEST_F(PictureTest, OpaqueImagesAreThePictureOverTheColourAndShareABitmapOfTheirSize) {
    // A gradient with every alpha, and one without alpha.
    QImage translucent(64, 32, QImage::Format_ARGB32);
    QImage opaque(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The largest values are 4 * 63 = 252 and 8 * 31 = 248, so no channel passes 255.
            // Alpha grows from left to right.
            translucent.setPixelColor(x, y, QColor(4 * x, 8 * y, 200, 4 * x));
            opaque.setPixelColor(x, y, QColor(4 * x, 8 * y, 100));
        }
    }
    ASSERT_TRUE(translucent.save(QString::fromStdString(Path("translucent.png")), "PNG"));
    ASSERT_TRUE(opaque.save(QString::fromStdString(Path("opaque.bmp")), "BMP"));
    const QColor under(0x40, 0x80, 0xC0);
    for (const char* name : {"translucent.png", "opaque.bmp"}) {
        TPicture picture;
        picture.LoadFromFile(Path(name));
        // The second size stretches width and height by different, uneven factors.
        for (const QSize size : {QSize(64, 32), QSize(150, 77)}) {
            const QImage image = picture.ToOpaqueImage(size.width(), size.height(), under);
            ASSERT_EQ(image.size(), size) << name;
            EXPECT_FALSE(image.hasAlphaChannel()) << name;
            // As the stretched picture drawn over a field of the colour.
            QImage expected(size, QImage::Format_RGB32);
            expected.fill(under);
            QPainter painter(&expected);
            painter.drawImage(0, 0, picture.ToImage(size.width(), size.height()));
            painter.end();
            for (int y = 0; y < size.height(); ++y) {
                // Exact equality is not asked for: blending in another order or format may round
                // by one step. ASSERT stops at the first bad pixel instead of reporting thousands.
                for (int x = 0; x < size.width(); ++x)
                    ASSERT_TRUE(Near(image.pixelColor(x, y), expected.pixelColor(x, y), 1))
                        << name << " " << x << "," << y;
            }
        }
        EXPECT_TRUE(picture.ToOpaqueImage(0, 5, under).isNull());
    }
    // The bitmap of its own size is the picture itself: asked twice, both share one block of pixels.
    TPicture picture;
    picture.LoadFromFile(Path("opaque.bmp"));
    // Both images live until the whole comparison is done, so equal addresses mean shared pixels
    // and not memory used again. constBits is needed, since bits would detach a shared image and
    // copy it.
    EXPECT_EQ(picture.ToOpaqueImage(64, 32, under).constBits(), picture.ToOpaqueImage(64, 32, under).constBits());
    EXPECT_TRUE(TPicture().ToOpaqueImage(10, 10, under).isNull());
}

}  // namespace
}  // namespace quorvel
