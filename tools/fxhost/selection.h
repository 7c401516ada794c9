// The measure and staff ranges of fxhost's commands (--measures A[-B], --staves A[-B]), shared by
// every command so that all of them count and refuse ranges the same way.
#pragma once
#include <string>

#include "host/result.h"

namespace fxhost {

struct Range {
    bool given = false;
    int first = 0, last = 0;
};

// A whole decimal number of at most ten digits, without sign.
bool ParseLong(const std::string& s, long* v);
// "A" or "A-B" with 1 <= A <= B <= 32767; the option names the error.
host::Result<Range> ParseRange(const std::string& option, const std::string& text);
// "A" or "A-B".
std::string RangeText(int a, int b);
// Checks a range against what the score has; fills in the whole span when none was given.
host::Done Resolve(Range& r, int count, const char* what, const std::string& file);

}  // namespace fxhost
