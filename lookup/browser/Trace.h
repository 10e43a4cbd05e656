#pragma once

#include <QString>

namespace kestcnpj {

// A record of the window's steps for the people and programs that watch a lookup from outside (the
// end-to-end tests, the benchmark): when KESTCNPJ_TRACE names a file, each step appends the line
// "<milliseconds since the epoch> <step> <detail as a JSON string>". Without it nothing is written.
void Trace(const char* step, const QString& detail = {});

}  // namespace kestcnpj
