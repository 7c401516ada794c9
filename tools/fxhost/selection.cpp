/*
 * Turns a range option's text into numbers in two steps: form and order are checked without a
 * score, then Resolve fits the range to the score's count.
 */
#include "tools/fxhost/selection.h"

namespace fxhost {

bool ParseLong(const std::string& s, long* v) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    *v = std::stol(s);
    return true;
}

host::Result<Range> ParseRange(const std::string& option, const std::string& text) {
    Range r;
    r.given = true;
    const size_t dash = text.find('-');
    long a = 0, b = 0;
    // A lone "5" gives 5 to 5. The split is at the first dash, so "3-", "-3" and "1-2-3" fail in
    // ParseLong.
    const bool ok = dash == std::string::npos
                        ? ParseLong(text, &a) && (b = a, true)
                        : ParseLong(text.substr(0, dash), &a) && ParseLong(text.substr(dash + 1), &b);
    if (!ok || a < 1 || b < a || b > 32767)
        return host::Fail(option + " \"" + text + "\": give A or A-B with 1 <= A <= B");
    r.first = int(a);
    r.last = int(b);
    return r;
}

std::string RangeText(int a, int b) { return a == b ? std::to_string(a) : std::to_string(a) + "-" + std::to_string(b); }

host::Done Resolve(Range& r, int count, const char* what, const std::string& file) {
    if (!r.given) {
        // A count of 0 leaves 1 to 0, an empty span.
        r.first = 1;
        r.last = count;
        return {};
    }
    // Checking the last end is enough, as ParseRange ensures first <= last.
    if (r.last > count)
        return host::Fail(file + ": " + what + " " + RangeText(r.first, r.last) + " asked for, the score has " +
                          std::to_string(count));
    return {};
}

}  // namespace fxhost
