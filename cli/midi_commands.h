// The MIDI commands of the command line: --midi-info, --import-midi and
// --export-midi, over the conversions in convert/midi_songs.h.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after the command name. Each gives an exit status.
int RunMidiInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunImportMidiCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);
int RunExportMidiCommand(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);
