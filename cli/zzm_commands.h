// The ZZM commands of the command line: --import-zzm and --export-zzm, on
// the conversions of convert/zzm_songs.h.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after the command name. Each gives an exit status.
int RunImportZzmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunExportZzmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
