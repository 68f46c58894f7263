#include "sound_commands.h"

// Placeholder until the sound library lands.
int RunRenderCommand(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "Orlano: --render is not available in this build\n";
    return 2;
}

int RunAnalyzeCommand(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "Orlano: --analyze is not available in this build\n";
    return 2;
}
