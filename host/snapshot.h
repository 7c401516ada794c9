// A JSON form of a whole substitute-host document and the host's view state, used by the
// Windows host program, the in-process runner and test fixtures. The format is described in
// docs/snapshot-format.md. Writing is deterministic (keys in a fixed order), so two snapshots
// of equal documents are equal files; reading a written snapshot restores every byte.
#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "host/host.h"

namespace host {

// The document `d` and the view state of `h` (layer count, shown layers) as JSON text.
std::string WriteSnapshot(const Host& h, const Document& d);

// Replaces the content of `d` (all but its document number) and the view state of `h` with
// the snapshot's. Everything is checked first: on any fault nothing is changed, false is
// returned and `error` (when given) names the offending item and what is wrong with it.
bool ReadSnapshot(const std::string& json, Host& h, Document& d, std::string* error);
// The same from a parsed snapshot.
bool ReadSnapshot(const nlohmann::json& root, Host& h, Document& d, std::string* error);

// The deepest nesting of arrays and objects a snapshot may have (it needs six).
constexpr int kMaxJsonDepth = 64;
// Parses JSON text as snapshots are read: no deeper than kMaxJsonDepth, no key twice in one
// object. False with `error` saying what is wrong and where otherwise.
bool ParseJson(const std::string& text, nlohmann::json* out, std::string* error);

}  // namespace host
