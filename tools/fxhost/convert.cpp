// fxhost convert: a score to its document snapshot, and a snapshot back to its score.
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "host/snapshot.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;

// The largest snapshot read: it holds the score and every entry, so it is larger than the
// largest score read.
constexpr size_t kMaxSnapshotBytes = size_t(192) << 20;

}  // namespace

Result<int> RunConvert(const Options& o) {
    host::Host& h = host::TheHost();
    host::Document& d = h.Current();
    if (!EndsWith(o.in, ".json")) {
        mx::Score score;
        if (Result<Options> loaded = LoadScore(o, score, d); !loaded) return loaded.TakeError();
        // The snapshot, with the source score added as its last key ("sourceScore" sorts
        // after "format" and before "version").
        std::string json = host::WriteSnapshot(h, d);
        std::string source;
        try {
            source = nlohmann::json{{"file", o.in}, {"xml", score.text}}.dump(2);
        } catch (const nlohmann::json::type_error&) {
            // The snapshot is UTF-8 JSON and keeps the score as text.
            return Fail(o.in +
                        ": the score is not UTF-8 text; a snapshot can keep only UTF-8 scores "
                        "(save it as UTF-8 first)");
        }
        size_t indent = 0;
        while ((indent = source.find('\n', indent)) != std::string::npos) source.insert(++indent, "  ");
        const size_t version = json.find("\n  \"version\":");
        if (version == std::string::npos) throw std::logic_error("the snapshot has no version");
        json.insert(version + 1, "  \"sourceScore\": " + source + ",\n");
        if (host::Done written = mx::WriteFileSafely(o.out, json); !written) {
            std::cerr << "fxhost: " << mx::Printable(written.error()) << "\n";
            return kFailed;
        }
        (o.out == "-" ? std::cerr : std::cout)
            << "Converted " << mx::Printable(o.in) << " to the snapshot " << mx::Printable(o.out) << "\n";
        return kOk;
    }
    host::Result<std::string> text = mx::ReadFileLimited(o.in, kMaxSnapshotBytes);
    if (!text) return text.TakeError();
    host::Result<nlohmann::json> parsed = host::ParseJson(*text);
    if (!parsed) return Fail(o.in + ": " + parsed.error());
    nlohmann::json snapshot = std::move(*parsed);
    std::string().swap(*text);
    if (!snapshot.is_object()) return Fail(o.in + ": not a JSON snapshot (expected an object)");
    auto source = snapshot.find("sourceScore");
    if (source == snapshot.end())
        return Fail(o.in +
                    ": the snapshot carries no source score (only snapshots written by 'fxhost convert' "
                    "from a score can be converted back)");
    if (!source->is_object()) return Fail(o.in + ": sourceScore: expected an object");
    for (auto it = source->begin(); it != source->end(); ++it) {
        if (it.key() != "file" && it.key() != "xml")
            return Fail(o.in + ": sourceScore: unknown key \"" + it.key() + "\"");
        if (!it.value().is_string()) return Fail(o.in + ": sourceScore." + it.key() + ": expected a string");
    }
    if (!source->contains("xml")) return Fail(o.in + ": sourceScore: missing \"xml\"");
    std::string xml = (*source)["xml"].get<std::string>();
    const std::string file = source->contains("file") ? (*source)["file"].get<std::string>() : o.in;
    snapshot.erase("sourceScore");
    if (host::Done read = host::ReadSnapshot(snapshot, h, d); !read) return Fail(o.in + ": " + read.error());
    snapshot = nlohmann::json();
    // The source score gives the XML behind every entry; the snapshot gives the rests' state.
    host::Document scratch;
    mx::Score score;
    if (host::Done imported = mx::Import(std::move(xml), file, score, scratch); !imported)
        return Fail(o.in + ": the source score: " + imported.error());
    if (host::Done checked = mx::CheckExport(score, d); !checked) return Fail(o.in + ": " + checked.error());
    if (host::Done saved = mx::Save(score, d, o.out); !saved) {
        std::cerr << "fxhost: " << mx::Printable(saved.error()) << "\n";
        return kFailed;
    }
    (o.out == "-" ? std::cerr : std::cout)
        << "Converted the snapshot " << mx::Printable(o.in) << " back to " << mx::Printable(o.out) << "\n";
    return kOk;
}

}  // namespace fxhost
