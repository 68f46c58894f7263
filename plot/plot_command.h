// Orlano --plot: the picture of a song's music written to a PNG or SVG file
// without a display. It runs in orlano-plot, the small Qt program that
// Orlano (launch/) hands the command to, so that Orlano itself and the
// other batch commands never load the toolkit.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The arguments after "--plot": SONG OUT.png|OUT.svg [--as-game [--cycle N]]
// [--width PIXELS] [--from TICK --to TICK]. Gives the exit status: 0, 1 when
// the song cannot be read or the file written (the old file stays as it
// was), 2 for arguments it cannot take. Needs a QGuiApplication.
int RunPlotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
