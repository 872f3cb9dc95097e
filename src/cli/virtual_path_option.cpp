// The --path option of the live measurement commands.
#include "virtual_path_option.h"

#include "audio/virtual/loopback_path_text.h"

#include <QCommandLineParser>

using namespace tonalyx::audio;

namespace tonalyx::cli {

namespace {
const QString PathOption = QStringLiteral("path");
}  // namespace

void AddVirtualPathOption(QCommandLineParser& parser) {
    parser.addOption({PathOption,
                      QStringLiteral("With --virtual-audio: the loopback path, for example "
                                     "gain=-6,delay=300,lowpass=5000,noise=-60."),
                      QStringLiteral("settings")});
}

void ApplyVirtualPathOption(const CliContext& context, int input) {
    // Without the option the loopback keeps whatever path it has, and --virtual-audio is not asked
    // for.
    if (!context.parser->isSet(PathOption)) return;
    // Tested before the text is parsed, so a missing --virtual-audio is reported even when the
    // path text is wrong as well.
    if (!context.virtualAudio)
        throw CliError{ExitUsage, QStringLiteral("--path needs --virtual-audio")};
    LoopbackPath path;
    QString error;
    // SetPath is reached only with a fully parsed path; bad text leaves the loopback unchanged.
    if (!ParseLoopbackPath(context.parser->value(PathOption), &path, &error))
        throw CliError{ExitUsage, QStringLiteral("--path: %1").arg(error)};
    VirtualLoopback().SetPath(input, path);
}

}  // namespace tonalyx::cli
