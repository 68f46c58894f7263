// orlano-plot: the program Orlano hands "--plot" to. It draws without a
// display, on the toolkit's offscreen platform, and keeps the toolkit's own
// messages off the terminal: the command says what it has to in one line.
#include "plot/plot_command.h"

#include <QGuiApplication>

#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(Quiet);
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        QGuiApplication app(argc, argv);
        return RunPlotCommand(args, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        std::cerr << "Orlano: " << (args.empty() ? std::string("--plot") : args[0])
                  << ": not enough memory to plot\n";
        return 1;
    }
}
