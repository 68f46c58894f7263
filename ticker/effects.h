// The effect writers: every frame line of every effect type, from a read input.
#pragma once

#include "ticker/line_sink.h"
#include "ticker/ticker_input.h"

// Writes all lines of the input's effect type. Effect types without a writer write nothing. A
// width below 1, which ReadTickerInput lets through only for types 8 to 10 and unknown types,
// gives the spread effects an empty frame text and the window effects no lines at all. Writing
// stops early once the sink has failed.
void WriteEffect(const TickerInput& input, LineSink& out);
