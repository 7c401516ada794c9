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
        host::SourceScore source{true, o.in, score.text};
        std::string json;
        try {
            json = host::WriteSnapshot(h, d, &source);
        } catch (const nlohmann::json::type_error&) {
            // The snapshot is UTF-8 JSON and keeps the score as text.
            return Fail(o.in +
                        ": the score is not UTF-8 text; a snapshot can keep only UTF-8 scores "
                        "(save it as UTF-8 first)");
        }
        if (host::Done written = mx::WriteFileSafely(o.out, json); !written) {
            std::cerr << "fxhost: " << mx::Printable(written.error()) << "\n";
            return kFailed;
        }
        (o.out == "-" ? std::cerr : std::cout)
            << "Converted " << mx::Printable(o.in) << " to the snapshot " << mx::Printable(o.out) << "\n";
        return kOk;
    }
    host::SourceScore source;
    if (host::Done read = ReadSnapshotFile(o.in, h, d, &source, true); !read) return read.TakeError();
    // The source score gives the XML and the document as it was read; the snapshot's document
    // gives every change since.
    host::Document original;
    mx::Score score;
    const std::string file = source.file.empty() ? o.in : source.file;
    if (host::Done imported = mx::Import(std::move(source.xml), file, score, original); !imported)
        return Fail(o.in + ": the source score: " + imported.error());
    if (host::Done saved = mx::Save(score, d, o.out, &original); !saved) {
        std::cerr << "fxhost: " << mx::Printable(o.in) << ": " << mx::Printable(saved.error()) << "\n";
        return kFailed;
    }
    (o.out == "-" ? std::cerr : std::cout)
        << "Converted the snapshot " << mx::Printable(o.in) << " back to " << mx::Printable(o.out) << "\n";
    return kOk;
}

host::Done ReadSnapshotFile(const std::string& path, host::Host& h, host::Document& d, host::SourceScore* source,
                            bool needSource) {
    host::Result<std::string> text = mx::ReadFileLimited(path, kMaxSnapshotBytes);
    if (!text) return text.TakeError();
    host::Result<nlohmann::json> parsed = host::ParseJson(*text);
    if (!parsed) return Fail(path + ": " + parsed.error());
    std::string().swap(*text);
    if (needSource && !(parsed->is_object() && parsed->contains("sourceScore")))
        return Fail(path +
                    ": the snapshot carries no source score (only snapshots written by 'fxhost convert' "
                    "from a score, and those the host program wrote from them, can be converted back)");
    if (host::Done read = host::ReadSnapshot(*parsed, h, d, source); !read) return Fail(path + ": " + read.error());
    return {};
}

}  // namespace fxhost
