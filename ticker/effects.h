// The effect writers: every frame line of every effect type, from a read input.
#pragma once

#include "line_sink.h"
#include "ticker_input.h"

namespace ticker {

// Writes all lines of the input's effect type. Effect types without a writer write nothing. A
// width below 1, which readInput lets through only for types 8 to 10 and unknown types, gives the
// spread effects an empty frame text and the window effects no lines at all.
void writeEffect(const TickerInput& input, LineSink& out);

} // namespace ticker
