// The effect writers: every frame line of every effect type, from a read input.
#pragma once

#include "line_sink.h"
#include "ticker_input.h"

namespace ticker {

// Writes all lines of the input's effect type. Effect types without a writer write nothing.
// The input is expected to have passed readInput; a width below 1 then only reaches the spread
// effects, which show an empty frame text for it.
void writeEffect(const TickerInput& input, LineSink& out);

} // namespace ticker
