// The listening commands of the command line: --render and --analyze.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after the command name. Each gives an exit status.
int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunAnalyzeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
