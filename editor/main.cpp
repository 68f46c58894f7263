// The window program, which Orlano becomes when the arguments ask for the
// window. It runs the batch commands too, so started on its own it does all
// that Orlano does.
#include "cli/command_line.h"
#include "editor/composer_app.h"
#include "window/display_check.h"

#include <QApplication>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Batch modes first: they must work where no display exists.
    if (std::optional<int> status = RunBatchCommand(args, std::cout, std::cerr)) {
        return *status;
    }
    if (std::optional<std::string> problem =
            MissingDisplay(CurrentDisplayEnvironment(), CanConnectToX)) {
        std::cerr << *problem << '\n';
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlano"));
    CComposerApp theApp(args.empty() ? std::nullopt : std::optional<std::string>(args.front()));
    return theApp.Run();
}
