// quorvel-render: draws what the scoreboard would show for one message, without a display.
#include <climits>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <QBuffer>
#include <QImage>

#include "graphics/DrawingApplication.h"
#include "graphics/Picture.h"
#include "render/ImageHost.h"

namespace {

// Goes to standard output with exit code 0 for --help, and to the error stream with code 2 for
// arguments that cannot be used. ToolHelp looks for the start of the first line.
constexpr const char* kUsage =
    "Usage: quorvel-render --size WIDTHxHEIGHT [OPTION]... [MESSAGE]\n"
    "Draws what the Quorvel scoreboard shows for one message into a PNG, without a display.\n"
    "Reads the joined message text from the file MESSAGE, or from standard input without one.\n"
    "\n"
    "Options:\n"
    "  --size WIDTHxHEIGHT  the window's size in pixels (required)\n"
    "  --rows N             the panel-row setting (0, the default: chosen from the panel count)\n"
    "  --background FILE    a picture (bitmap, icon or metafile) stretched over the window\n"
    "  --output FILE.png    where the PNG goes (standard output without it)\n"
    "  --help               shows this help and exits\n"
    "  --version            shows the version and exits\n";

// An empty string stands for an option not given: no background, standard output, or standard
// input for the message. Width and Height stay 0 only when --help or --version ended the parsing
// first.
struct TOptions {
    bool Help = false;
    bool Version = false;
    int Width = 0;
    int Height = 0;
    int Rows = 0;
    std::string Background;
    std::string Output;
    std::string Message;
};

// Accepts a whole number that fills the text to its end and fits an int. "12px" fails because just
// 2 of its 4 characters are used; empty text or a number too large for long long makes stoll
// throw. `value` is untouched on failure.
bool ParseInt(const std::string& text, int& value) {
    try {
        std::size_t used = 0;
        const long long parsed = std::stoll(text, &used);
        if (used != text.size() || parsed < INT_MIN || parsed > INT_MAX)
            return false;
        value = static_cast<int>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The largest window side drawn; beyond it one picture would take gigabytes.
constexpr int kMaxSide = 32767;

// Gives nothing back for arguments that cannot be used. An option missing its value matches no
// branch above the last and is refused there because of its leading dash.
std::optional<TOptions> ParseArguments(int argc, char** argv) {
    TOptions options;
    bool sized = false;
    bool haveMessage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Returns at once, so --size is not needed and later arguments are not looked at; a
        // mistake before this point still wins.
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? options.Help : options.Version) = true;
            return options;
        }
        if (arg == "--size" && hasValue) {
            const std::string size = argv[++i];
            const std::size_t x = size.find('x');
            // "640x480" splits at index 3 into 640 and 480. In "640x480x2" the second part is
            // "480x2", which ParseInt refuses.
            if (x == std::string::npos || !ParseInt(size.substr(0, x), options.Width) ||
                !ParseInt(size.substr(x + 1), options.Height) || options.Width < 1 || options.Height < 1 ||
                options.Width > kMaxSide || options.Height > kMaxSide)
                return std::nullopt;
            sized = true;
        } else if (arg == "--rows" && hasValue) {
            if (!ParseInt(argv[++i], options.Rows))
                return std::nullopt;
        } else if (arg == "--background" && hasValue) {
            options.Background = argv[++i];
        } else if (arg == "--output" && hasValue) {
            options.Output = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && !haveMessage) {
            options.Message = arg;
            haveMessage = true;
        } else {
            return std::nullopt;
        }
    }
    if (!sized)
        return std::nullopt;
    return options;
}

// Takes the whole input unchanged, line ends included. An empty input is a valid, empty message;
// false means the file could not be opened or broke off with a read error.
bool ReadMessage(const std::string& fileName, std::string& message) {
    if (fileName.empty()) {
        message.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return false;
    message.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Qt's own notes (a missing runtime folder, say) would mix with the error text; the tool reports its errors itself.
void DropQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // A fatal message is still shown, because Qt ends the program right after it and nothing later
    // could explain why.
    if (type == QtFatalMsg)
        std::cerr << message.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before the application object exists, so notes from its start-up are dropped too.
    qInstallMessageHandler(DropQtNotes);
    // Headless unless told otherwise, which also fixes the resolution at 96 pixels per inch; the scoreboard's
    // fonts and number symbols, so the picture is the one it would draw in the same locale.
    const quorvel::TDrawingApplication application(argc, argv);

    const std::optional<TOptions> options = ParseArguments(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    if (options->Help || options->Version) {
        std::cout << (options->Help ? kUsage : "quorvel-render " QUORVEL_VERSION "\n");
        return 0;
    }
    std::string message;
    if (!ReadMessage(options->Message, message)) {
        std::cerr << "quorvel-render: cannot read " << options->Message << "\n";
        return 1;
    }

    QImage window;
    try {
        // Stays a null image without --background and goes to Compose like that.
        QImage background;
        if (!options->Background.empty()) {
            quorvel::TPicture picture;
            picture.LoadFromFile(options->Background);
            background = picture.ToImage(options->Width, options->Height);
        }
        quorvel::TImageHost host(options->Width, options->Height);
        host.ShowMessage(message, options->Rows);
        window = host.Compose(background);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    // An image whose memory cannot be had comes back null rather than as an exception, so the
    // catch above does not see it.
    if (window.isNull()) {
        std::cerr << "quorvel-render: no memory for a " << options->Width << "x" << options->Height << " picture\n";
        return 1;
    }

    if (options->Output.empty()) {
        // The PNG is built in memory first and then written as one block, keeping standard output
        // free of anything but the picture.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        window.save(&buffer, "PNG");
        std::fwrite(png.constData(), 1, static_cast<std::size_t>(png.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The format is named here, so the file's extension does not decide it.
    if (!window.save(QString::fromStdString(options->Output), "PNG")) {
        std::cerr << "quorvel-render: cannot write " << options->Output << "\n";
        return 1;
    }
    return 0;
}
