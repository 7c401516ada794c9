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

// The score a snapshot was made from ("sourceScore"): the file's name and its XML text. It
// travels with the snapshot through the host program, so that the snapshot the host writes
// after a run can be written back into that score.
struct SourceScore {
    bool given = false;
    std::string file;  // may be empty
    std::string xml;
};

// The document `d` and the view state of `h` (layer count, shown layers) as JSON text, with
// the source score when one is given.
std::string WriteSnapshot(const Host& h, const Document& d, const SourceScore* source = nullptr);

// Replaces the content of `d` (all but its document number) and the view state of `h` with
// the snapshot's. Everything is checked first: on any fault nothing is changed and the error
// names the offending item and what is wrong with it. The snapshot's source score, when it has
// one, is checked and handed to `source` (when not null).
Done ReadSnapshot(const std::string& json, Host& h, Document& d, SourceScore* source = nullptr);
// The same from a parsed snapshot.
Done ReadSnapshot(const nlohmann::json& root, Host& h, Document& d, SourceScore* source = nullptr);

// The deepest nesting of arrays and objects a snapshot may have (it needs six).
constexpr int kMaxJsonDepth = 64;
// Parses JSON text as snapshots are read: no deeper than kMaxJsonDepth, no key twice in one
// object; otherwise the error says what is wrong and where.
Result<nlohmann::json> ParseJson(const std::string& text);

}  // namespace host
