// Reads the command line, starts the Qt application the platform stands on,
// then the program.
//
//   pagelark [--settings FILE] [--help] [--version] [PATH]

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

#include "app/start_settings.h"
#include "platform/desktop_window.h"
#include "platform/platform.h"
#include "platform/process_end.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kUsageError = 2;

struct CommandLine {
    std::u16string settingsFile;
    std::u16string path;  // absolute; empty for none
};

std::u16string utf16Of(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QString usage(const QCommandLineParser& parser)
{
    // Without an application object yet, the parser cannot know its name.
    return parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("pagelark")) +
           QStringLiteral("\nA note (.txt or .pk) given as PATH opens in the editor; a folder below the notes\n"
                          "folder is chosen in the tree. While Pagelark runs, a second start hands PATH to it.\n");
}

// An existing note or folder, made absolute, for the program; anything else
// is told about and left out, and the program starts without it.
std::u16string checkedPath(const QString& given)
{
    const QFileInfo info(given);
    if (!info.exists()) {
        print(stderr, QStringLiteral("pagelark: %1: no such file or folder\n").arg(given));
        return {};
    }
    if (!info.isDir() && !info.isFile()) {
        print(stderr, QStringLiteral("pagelark: %1: not a file or folder\n").arg(given));
        return {};
    }
    return utf16Of(info.absoluteFilePath());
}

// Options end the process before Qt needs a display; nullopt then, with the
// exit code in `exitCode`.
std::optional<CommandLine> parse(int argc, char** argv, int& exitCode)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pagelark, a note-taking program for plain text notes in folders."));
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{"v", "version"}, QStringLiteral("Show the version and exit."));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("Read the settings from FILE instead of looking them up."),
                                      QStringLiteral("FILE"));
    parser.addOptions({settings, help, version});
    parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("A note to open, or a folder to show."),
                                 QStringLiteral("[PATH]"));
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        const QString error = parser.errorText().isEmpty() ? QStringLiteral("more than one PATH") : parser.errorText();
        print(stderr, QStringLiteral("pagelark: %1\n\n").arg(error) + usage(parser));
        exitCode = kUsageError;
        return std::nullopt;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        print(stdout, parser.isSet(help) ? usage(parser) : QStringLiteral("pagelark " PAGELARK_VERSION "\n"));
        exitCode = 0;
        return std::nullopt;
    }
    CommandLine commandLine;
    if (parser.isSet(settings))
        commandLine.settingsFile = utf16Of(parser.value(settings));
    if (!parser.positionalArguments().isEmpty())
        commandLine.path = checkedPath(parser.positionalArguments().first());
    return commandLine;
}

}  // namespace

int main(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<CommandLine> commandLine = parse(argc, argv, exitCode);
    if (!commandLine)
        return exitCode;
    int result = 0;
    {
        QApplication application(argc, argv);
        static HINSTANCE__ instance{&programResources};
        platform::useDesktopIcon(LoadIconW(&instance, MAKEINTRESOURCEW(IDI_PAGELARK)));
        platform::restoreWindowState();
        setSettingsFile(commandLine->settingsFile);
        std::u16string path = commandLine->path;
        result = WinMain(&instance, nullptr, path.data(), SW_SHOW);
        platform::saveWindowState();
    }
    // Qt has handed the clipboard on and closed the display; the program's
    // own objects hold nothing left to write.
    platform::endProcessUnlessCheckingLeaks(result);
    return result;
}
