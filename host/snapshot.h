// A JSON form of a whole substitute-host document and the host's view state, used by the
// Windows host program, the in-process runner and test fixtures. The format is described in
// docs/snapshot-format.md. Writing is deterministic (keys in a fixed order), so two snapshots
// of equal documents are equal files; reading a written snapshot restores every byte.
#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "host/host.h"
#include "host/result.h"

namespace host {

// The document `d` and the view state of `h` (layer count, shown layers) as JSON text.
std::string WriteSnapshot(const Host& h, const Document& d);

// Replaces the content of `d` (all but its document number) and the view state of `h` with
// the snapshot's. Everything is checked first: on any fault nothing is changed and the error
// names the offending item and what is wrong with it.
Done ReadSnapshot(const std::string& json, Host& h, Document& d);
// The same from a parsed snapshot.
Done ReadSnapshot(const nlohmann::json& root, Host& h, Document& d);

// The deepest nesting of arrays and objects a snapshot may have (it needs six).
constexpr int kMaxJsonDepth = 64;
// Parses JSON text as snapshots are read: no deeper than kMaxJsonDepth, no key twice in one
// object; otherwise the error says what is wrong and where.
Result<nlohmann::json> ParseJson(const std::string& text);

}  // namespace host
