#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/MaximalReport.h"
#include "core/FormatSettings.h"
#include "graphics/Picture.h"
#include "render/ImageHost.h"

namespace quorvel {
namespace {

const std::string kTestDir = QUORVEL_RENDER_TEST_DIR;

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What the scoreboard draws for a message text with the number symbols.
QImage RenderText(const std::string& text, int width, int height, int rows, const QImage& background,
                  const FormatSettings& symbols) {
    SetFormatSettings(symbols);
    TImageHost host(width, height);
    host.ShowMessage(text, rows);
    return host.Compose(background);
}

// What quorvel-render draws for a message file of tests/render/data: the scoreboard's picture in the user's locale.
QImage Render(const std::string& message, int width, int height, int rows, const std::string& background) {
    QImage picture;
    if (!background.empty()) {
        TPicture loaded;
        loaded.LoadFromFile(kTestDir + "/data/" + background);
        picture = loaded.ToImage(width, height);
    }
    return RenderText(ReadFile(kTestDir + "/data/" + message), width, height, rows, picture,
                      FormatSettingsFromLocale());
}

// The largest difference of one colour channel between two images of the same size, or 256 when the sizes differ.
int MaxChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// Antialiased edges may differ a little between FreeType builds; layout faults move whole glyphs and fills.
constexpr int kTolerance = 24;

TEST(GoldenTest, ExamplesLookAsApproved) {
    const struct {
        const char* Golden;
        const char* Message;
        int Width, Height, Rows;
        const char* Background;
    } cases[] = {
        {"match-bars", "match-bars.txt", 800, 600, 0, "background.png"},
        {"quiz-league", "quiz-league.txt", 1024, 768, 0, ""},
        {"tournament-12", "tournament-12.txt", 1280, 720, 0, ""},
        {"tournament-12-rows-2", "tournament-12.txt", 1024, 768, 2, ""},
        {"text-message", "text-message.txt", 640, 240, 0, "background.png"},
    };
    const bool update = qEnvironmentVariableIsSet("QUORVEL_UPDATE_GOLDEN");
    for (const auto& c : cases) {
        const QImage image = Render(c.Message, c.Width, c.Height, c.Rows, c.Background);
        const QString path = QString::fromStdString(kTestDir + "/golden/" + c.Golden + ".png");
        if (update) {
            ASSERT_TRUE(image.save(path, "PNG")) << c.Golden;
            continue;
        }
        const QImage golden(path);
        ASSERT_FALSE(golden.isNull()) << "missing " << path.toStdString();
        EXPECT_LE(MaxChannelDifference(image, golden), kTolerance) << c.Golden;
    }
}

// A window of panels whose texts hold what the width tables meet on a scoreboard and what they must leave
// to shaping: thousands, decimals, percentages, accents, ligatures, a soft hyphen, a euro sign, texts
// that split into two lines and texts too long for any height. round shifts every number.
std::string ScoreboardMessage(int round) {
    bench::TScoreTexts texts;
    texts.Panels = 7;
    texts.FirstRows = 4;
    texts.MoreRowsPerPanel = 5;
    texts.Title = [](int panel, int variant) {
        return "Office league, fluffy division " + std::to_string(panel + variant) + ": standings after round 38";
    };
    texts.Player = [](int, int seed) {
        return "J\xC3\xB6rg Sch\xC3\xA4"
               "fer-Aff\xC3\xBC"
               "ller " +
               std::to_string(seed);
    };
    texts.Club = [](int, int seed, int row) {
        return "Wolverhampton\xC2\xAD"
               "Wanderers AVT " +
               std::to_string(seed % 17) + (row % 5 == 3 ? " \xE2\x82\xAC" : "");
    };
    return bench::ScoreReport(texts, round);
}

// The window as drawn with the width tables and as drawn by shaping every text.
struct TPictures {
    QImage Tables;
    QImage Shaping;
};
TPictures RenderBothWays(const std::string& message, int width, int height, int rows) {
    TPictures pictures;
    for (const bool tables : {true, false}) {
        TImageHost host(width, height);
        host.FontCache().SetUseTables(tables);
        host.ShowMessage(message, rows);
        (tables ? pictures.Tables : pictures.Shaping) = host.Compose(QImage());
    }
    return pictures;
}

// Fitting by the tables' widths and drawing their glyph runs changes no pixel of a window, at sizes from
// a small window to a large screen and with new numbers from message to message.
TEST(TextTablesPictureTest, WindowsEqualThoseDrawnByShaping) {
    const struct {
        std::string Name;
        std::string Message;
    } messages[] = {
        {"match-bars", ReadFile(kTestDir + "/data/match-bars.txt")},
        {"quiz-league", ReadFile(kTestDir + "/data/quiz-league.txt")},
        {"tournament-12", ReadFile(kTestDir + "/data/tournament-12.txt")},
        {"scoreboard round 1", ScoreboardMessage(1)},
        {"scoreboard round 2", ScoreboardMessage(2)},
    };
    const struct {
        int Width, Height, Rows;
    } windows[] = {{1920, 1080, 0}, {1024, 768, 2}, {640, 480, 0}, {333, 217, 1}};
    for (const auto& message : messages) {
        for (const auto& window : windows) {
            const TPictures pictures = RenderBothWays(message.Message, window.Width, window.Height, window.Rows);
            ASSERT_FALSE(pictures.Tables.isNull());
            EXPECT_TRUE(pictures.Tables == pictures.Shaping)
                << message.Name << " at " << window.Width << " x " << window.Height;
        }
    }
}

// Runs quorvel-render with the arguments and the text on standard input.
struct TRun {
    int ExitCode;
    QByteArray Output;
    QByteArray Errors;
};
TRun RunTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(QUORVEL_RENDER_TOOL), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(QuorvelRenderTest, WritesTheComposedWindow) {
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.png"));
    const QString message = QString::fromStdString(kTestDir + "/data/quiz-league.txt");
    const TRun run =
        RunTool({QStringLiteral("--size"), QStringLiteral("1024x768"), QStringLiteral("--output"), output, message});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(QImage(output).convertToFormat(QImage::Format_RGB32),
              Render("quiz-league.txt", 1024, 768, 0, "").convertToFormat(QImage::Format_RGB32));
    // Without --output the PNG goes to standard output; the message may come from standard input.
    const TRun piped =
        RunTool({QStringLiteral("--size"), QStringLiteral("320x200"), QStringLiteral("--rows"), QStringLiteral("1")},
                QByteArray::fromStdString(ReadFile(kTestDir + "/data/match-bars.txt")));
    EXPECT_EQ(piped.ExitCode, 0) << piped.Errors.toStdString();
    EXPECT_EQ(QImage::fromData(piped.Output, "PNG").size(), QSize(320, 200));
}

// quorvel-render reads the user's regional settings as the scoreboard does: a large number and a bar value
// written with the user's decimal symbol come out as the scoreboard draws them in that locale, and not as
// it would draw them with other symbols.
TEST(QuorvelRenderTest, DrawsWithTheUserNumberSymbols) {
    const FormatSettings user = FormatSettingsFromLocale();
    const FormatSettings other = user == FormatSettings{} ? FormatSettings{',', "."} : FormatSettings{};
    const std::string message =
        std::string(
            "DISPLAYREPORTS,clWhite,clNavy,clWhite,clSilver,Scores,\"Team,Points,Share\",\"left,right,left\",") +
        "Red,clNone,-1,1234567,clNone,-1,\"12" + user.DecimalSeparator + "5\",clNone,2,EOREOR," +
        "Blue,clNone,-1,7654321,clNone,-1,25,clNone,2,EOREOR,EOTEOT,EOSEOS";
    const TRun run = RunTool({QStringLiteral("--size"), QStringLiteral("640x240")}, QByteArray::fromStdString(message));
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    const QImage drawn = QImage::fromData(run.Output, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn, RenderText(message, 640, 240, 0, {}, user).convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(drawn, RenderText(message, 640, 240, 0, {}, other).convertToFormat(QImage::Format_RGB32));
}

TEST(QuorvelRenderTest, FailingMessagesGiveTheErrorTextAndNoFile) {
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.png"));
    const struct {
        const char* Message;
        const char* Error;
    } cases[] = {
        {"DISPLAYREPORTS,red", "'red' is not a valid integer value\n"},
        {"DISPLAYREPORTS", "List index out of bounds (1)\n"},
        {"DISPLAYREPORTS,0,0,0,0,T,a,left,1E400,clNone,-1,EOREOR,EOTEOT,EOSEOS", "Floating point overflow\n"},
    };
    for (const auto& c : cases) {
        const TRun run =
            RunTool({QStringLiteral("--size"), QStringLiteral("640x480"), QStringLiteral("--output"), output},
                    QByteArray(c.Message));
        EXPECT_EQ(run.ExitCode, 1) << c.Message;
        EXPECT_EQ(run.Errors.toStdString(), c.Error);
        EXPECT_FALSE(QFile::exists(output)) << c.Message;
    }
    EXPECT_EQ(RunTool({QStringLiteral("--rows"), QStringLiteral("2")}).ExitCode, 2);
    EXPECT_EQ(RunTool({QStringLiteral("--size"), QStringLiteral("0x480")}).ExitCode, 2);
}

}  // namespace
}  // namespace quorvel
