// Expected texts written as edits of a fixture's text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// `text` with each `from` (met after the one before) replaced by its `to`; a `from` that is not
// there fails the test.
inline std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& replacements) {
    size_t at = 0;
    for (const auto& [from, to] : replacements) {
        const size_t found = text.find(from, at);
        EXPECT_NE(found, std::string::npos) << from;
        if (found == std::string::npos) return text;
        text.replace(found, from.size(), to);
        at = found + to.size();
    }
    return text;
}
