#include "tools/fxhost/inspect.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "abi/constants.h"
#include "framework/score/key_signature.h"
#include "framework/score/measure.h"
#include "framework/text/string.h"
#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "plugin/entry_points.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using Json = nlohmann::ordered_json;

constexpr int kOk = 0;
constexpr int kBadInput = 2;
constexpr uint32_t kHostVersion = FX_FRAMEWORK_VERSION;

struct Problem {
    std::string text;
};

struct Range {
    bool given = false;
    int first = 0, last = 0;
};

Range ParseRange(const std::string& option, const std::string& text) {
    const size_t dash = text.find('-');
    const std::string a = text.substr(0, dash), b = dash == std::string::npos ? a : text.substr(dash + 1);
    auto number = [](const std::string& s, long* v) {
        if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        *v = std::stol(s);
        return true;
    };
    long first = 0, last = 0;
    if (!number(a, &first) || !number(b, &last) || first < 1 || last < first || last > 32767)
        throw Problem{option + " \"" + text + "\": give A or A-B with 1 <= A <= B"};
    return Range{true, int(first), int(last)};
}

// The whole span when no range was given; a range beyond what the score has is refused.
void Resolve(Range& r, int count, const char* what, const std::string& file) {
    if (!r.given) {
        r.first = 1;
        r.last = count;
    } else if (r.last > count) {
        const std::string asked = r.first == r.last ? std::to_string(r.first)
                                                    : std::to_string(r.first) + "-" + std::to_string(r.last);
        throw Problem{file + ": " + what + " " + asked + " asked for, the score has " + std::to_string(count)};
    }
}

std::string Text(const FCString& text) {
    FCString copy(text);
    return copy.GetCString();
}

// One measure as the framework reads it: its record through FCMeasure, the time signature
// the host keeps beside the record through FCTimeSignature.
Json MeasureJson(int number, const host::Document& d) {
    Json j;
    j["measure"] = number;
    FCMeasure measure;
    FCKeySignature* key = measure.Load(static_cast<unsigned short>(number)) ? measure.GetKeySignature() : nullptr;
    FCString text;
    if (key) {
        j["keyWord"] = key->GetKeyWord();
        key->MakeString(&text);
        j["key"] = Text(text);
    } else {
        j["keyWord"] = nullptr;
        j["key"] = nullptr;
    }
    const host::Measure& held = d.measures[size_t(number - 1)];
    FCTimeSignature time(held.beats, held.beatDuration);
    time.MakeString(&text);
    j["time"] = Text(text);
    if (key) {
        j["barline"] = int(measure.GetBarline());
        j["leftBarline"] = int(measure.GetLeftBarline());
    } else {
        j["barline"] = nullptr;
        j["leftBarline"] = nullptr;
    }
    return j;
}

}  // namespace

const char* InspectHelp() {
    return "usage: fxhost inspect IN [--measures A[-B]] [--staves A[-B]]\n\n"
           "Prints one JSON document describing the score as the plug-in's framework reads it\n"
           "through the host: \"measures\" holds one object per selected measure with its key word,\n"
           "key, time signature and barline codes. Measures are counted 1, 2, ... in file order,\n"
           "staves from the top of the score. docs/user-guide.md describes every field.\n";
}

int RunInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        std::string in;
        Range measures, staves;
        for (size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--measures" || a == "--staves") {
                if (i + 1 >= args.size()) throw Problem{a + " needs a value"};
                (a == "--measures" ? measures : staves) = ParseRange(a, args[++i]);
            } else if (!a.empty() && a[0] == '-' && a != "-") {
                throw Problem{"unknown option " + a + " for inspect"};
            } else if (in.empty()) {
                in = a;
            } else {
                throw Problem{"unexpected argument \"" + a + "\""};
            }
        }
        if (in.empty()) throw Problem{"no input file given"};

        host::Document& d = host::TheHost().Current();
        mx::Score score;
        if (host::Done loaded = mx::Load(in, score, d); !loaded) throw Problem{loaded.error()};
        Resolve(measures, d.MeasureCount(), "measures", in);
        Resolve(staves, int(d.globalList.size()), "staves", in);
        FinaleExtensionVersion(kHostVersion);  // as the host tells the plug-in before any call

        Json doc;
        doc["file"] = in;
        doc["measureCount"] = d.MeasureCount();
        doc["staffCount"] = d.globalList.size();
        doc["selection"] = {{"measures", {measures.first, measures.last}}, {"staves", {staves.first, staves.last}}};
        Json list = Json::array();
        for (int m = measures.first; m <= measures.last; ++m) list.push_back(MeasureJson(m, d));
        doc["measures"] = std::move(list);
        out << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        return kOk;
    } catch (const Problem& p) {
        err << "fxhost: " << p.text << "\n";
        return kBadInput;
    }
}

}  // namespace fxhost
