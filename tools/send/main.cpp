// quorvel-send: the scoring host's side of the feed, for driving the scoreboard by hand or from scripts.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include "core/Errors.h"
#include "tools/send/Datagrams.h"
#include "tools/send/Replay.h"
#include "tools/send/ReportJson.h"
#include "tools/send/TextEncoding.h"

namespace {

using quorvel::Exception;

// Returns the bytes undecoded, which lets the raw command send a file unchanged. The name - stands
// for standard input.
QByteArray ReadInput(const QString& name) {
    QFile file(name);
    const bool opened = name == "-" ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened)
        throw Exception("Cannot read " + name.toStdString() + ": " + file.errorString().toStdString() + ".");
    return file.readAll();
}

// Checks the command and the options shared by all commands first. Replay then branches off and
// returns on its own, while the other commands build a list of datagrams and share the sending at
// the end. Bad input leaves as an exception for main to report.
int Run(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Sends a message to the Quorvel scoreboard over UDP, as the scoring host does.\n\n"
        "Commands:\n"
        "  report FILE.json   a report message built from a JSON description of panels\n"
        "  raw FILE           a message text as it stands (- reads standard input)\n"
        "  text TEXT          a line of text for the scoreboard's message line\n"
        "  minimize           the hide command\n"
        "  replay FILE        the feed's datagrams in a capture of a show (pcap or pcapng, as tcpdump or\n"
        "                     Wireshark write it), at the recorded pace");
    // Declared by hand, not with addHelpOption, so that process() does not print the help and exit
    // before the JSON format can be added.
    const QCommandLineOption helpOption({"h", "help"}, "Shows this help, with the JSON format.");
    const QCommandLineOption hostOption(
        "host", "Address or name of the scoreboard, or the multicast group its boards listen to (default 127.0.0.1).",
        "host");
    const QString feedPort = QString::number(quorvel::DefaultFeedPort);
    const QCommandLineOption portOption("port", "UDP port of the scoreboard (default " + feedPort + ").", "port",
                                        feedPort);
    const QCommandLineOption broadcastOption("broadcast",
                                             "Allows a broadcast address; without --host sends to 255.255.255.255.");
    const QCommandLineOption encodingOption(
        "encoding", "How texts are sent: utf-8 (default) or windows-1252, the code page of Windows hosts.", "encoding",
        "utf-8");
    const QCommandLineOption intervalOption(
        "interval", "Milliseconds to wait between two datagrams, to pace a slow link (default 0: no pause).", "ms",
        "0");
    const QCommandLineOption ttlOption(
        "ttl", "To a multicast group: how many routers its datagrams may cross (default 1: none).", "n", "1");
    const QCommandLineOption interfaceOption(
        "interface", "To a multicast group: the network interface its datagrams leave through (default: by route).",
        "name");
    parser.addOptions({helpOption, hostOption, portOption, broadcastOption, encodingOption, intervalOption, ttlOption,
                       interfaceOption});
    const QCommandLineOption speedOption(
        "speed", "replay: divides the recorded gaps between datagrams; 0 sends as fast as --interval allows.", "x",
        "1");
    const QCommandLineOption loopOption("loop", "replay: plays the capture again and again, until stopped.");
    const QCommandLineOption capturePortOption(
        "capture-port", "replay: the port the recorded datagrams went to (default " + feedPort + ").", "port",
        feedPort);
    parser.addOptions({speedOption, loopOption, capturePortOption});
    parser.addVersionOption();
    parser.addPositionalArgument("command", "report, raw, text, minimize or replay.", "command [argument]");
    // Ends the program itself on an unknown option or on --version, so the code below sees parsed
    // options.
    parser.process(application);

    // Comes before the argument checks, so --help works without a command.
    if (parser.isSet(helpOption)) {
        std::cout << parser.helpText().toStdString() << '\n' << quorvel::ReportJsonFormat();
        return 0;
    }
    const QStringList arguments = parser.positionalArguments();
    // value(0) gives an empty string when there are no arguments, where at(0) would be out of
    // range.
    const QString command = arguments.value(0);
    // Counts the command word too: 1 for minimize alone, 2 for a command with its argument. For an
    // unknown command the number does not matter, as the next check throws.
    const qsizetype expected = command == "minimize" ? 1 : 2;
    if (arguments.isEmpty() || !QStringList{"report", "raw", "text", "minimize", "replay"}.contains(command)) {
        throw Exception("Give a command: report FILE.json, raw FILE, text TEXT, minimize or replay FILE (see --help).");
    }
    if (arguments.size() != expected) {
        throw Exception(command.toStdString() + (expected == 1 ? " takes no argument." : " takes one argument."));
    }

    // Shared by the conversions below. Each one overwrites it, so it has to be tested before the
    // next conversion.
    bool ok = false;
    // The range check makes the later cast to 16 bits lossless. Zero, negative numbers and text
    // are refused.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        throw Exception("Invalid port '" + parser.value(portOption).toStdString() + "'.");
    const int interval = parser.value(intervalOption).toInt(&ok);
    if (!ok || interval < 0)
        throw Exception("Invalid interval '" + parser.value(intervalOption).toStdString() + "'.");
    const quorvel::TTextEncoding encoding = quorvel::TextEncodingFromName(parser.value(encodingOption));
    const bool broadcast = parser.isSet(broadcastOption);
    // An explicit --host wins even with --broadcast, which then just permits a broadcast address.
    const QString host =
        parser.isSet(hostOption) ? parser.value(hostOption) : (broadcast ? "255.255.255.255" : "127.0.0.1");
    // Stays empty unless one of the two options is given. Then both fields are filled, the other
    // from its default: --interface alone goes with a TTL of 1.
    std::optional<quorvel::TMulticastOptions> multicast;
    if (parser.isSet(ttlOption) || parser.isSet(interfaceOption)) {
        multicast.emplace();
        multicast->Ttl = parser.value(ttlOption).toInt(&ok);
        if (!ok)
            throw Exception("Invalid TTL '" + parser.value(ttlOption).toStdString() + "'.");
        multicast->Interface = parser.value(interfaceOption).toStdString();
    }

    const bool replay = command == "replay";
    // Refused for other commands, where they would otherwise be ignored without a word.
    if (!replay && (parser.isSet(speedOption) || parser.isSet(loopOption) || parser.isSet(capturePortOption)))
        throw Exception("--speed, --loop and --capture-port go with replay.");
    if (replay) {
        quorvel::TReplayOptions options;
        options.Speed = parser.value(speedOption).toDouble(&ok);
        // Written as a negation because NaN fails every comparison: Speed < 0 would let it
        // through. The upper bound also stops infinity.
        if (!ok || !(options.Speed >= 0) || options.Speed > 1e9)
            throw Exception("Invalid speed '" + parser.value(speedOption).toStdString() + "'.");
        const uint capturePort = parser.value(capturePortOption).toUInt(&ok);
        if (!ok || capturePort == 0 || capturePort > 65535)
            throw Exception("Invalid capture port '" + parser.value(capturePortOption).toStdString() + "'.");
        options.CapturePort = static_cast<std::uint16_t>(capturePort);
        // Widens to microseconds without loss, so 5 becomes 5000.
        options.Interval = std::chrono::milliseconds(interval);
        options.Loop = parser.isSet(loopOption);
        const quorvel::TUdpSender sender(host.toStdString(), static_cast<std::uint16_t>(port), broadcast, multicast);
        // With Loop set, playing goes on until the program is stopped. Warnings go to standard
        // error.
        quorvel::ReplayCapture(arguments.at(1).toStdString(), options, sender, std::cerr);
        return 0;
    }

    // Everything is built and checked before the first datagram leaves.
    std::vector<std::string> datagrams;
    if (command == "minimize") {
        // Placed in the list directly as a single datagram, without MessageDatagrams.
        datagrams.emplace_back(quorvel::HideCommand);
    } else if (command == "report") {
        const QString file = arguments.at(1);
        const QByteArray json = ReadInput(file);
        try {
            datagrams = quorvel::MessageDatagrams(quorvel::BuildReportMessage(json, encoding));
        } catch (const Exception& error) {
            throw Exception(file.toStdString() + ": " + error.what());
        }
    } else if (command == "raw") {
        const QByteArray message = ReadInput(arguments.at(1));
        // The length is passed explicitly, so a zero byte in the file does not cut the message
        // short.
        datagrams = quorvel::MessageDatagrams(std::string_view(message.constData(), message.size()));
    } else {
        // The word "text" is the place that an encoding error names, as there is no file or JSON
        // path to give.
        datagrams =
            quorvel::MessageDatagrams(quorvel::TextMessage(quorvel::EncodeText(arguments.at(1), encoding, "text")));
    }

    // PauseWarning returns an empty string for a short interval, so nothing is printed then. A
    // long one is reported before sending starts, and the message is still sent.
    if (datagrams.size() > 2)
        std::cerr << quorvel::PauseWarning(std::chrono::milliseconds(interval), "--interval");
    // Made after the datagrams are built, so an error in the content is reported before the sender
    // is set up.
    const quorvel::TUdpSender sender(host.toStdString(), static_cast<std::uint16_t>(port), broadcast, multicast);
    sender.Send(datagrams, std::chrono::milliseconds(interval));
    return 0;
}

}  // namespace

// The version has to be set before Run, whose parser prints it for --version. Errors that leave
// Run become one line on standard error and exit status 1, which a script can test.
int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("quorvel-send");
    QCoreApplication::setApplicationVersion(QUORVEL_VERSION);
    try {
        return Run(application);
    } catch (const std::exception& error) {
        std::cerr << "quorvel-send: " << error.what() << '\n';
        return 1;
    }
}
