// fxhost conceal|reveal IN... -o DIR: one command over many scores, each an open document.
#include <iostream>
#include <map>
#include <memory>
#include <new>

#include "host/host.h"
#include "tools/fxhost/commands.h"
#include "tools/fxhost/load.h"

namespace fxhost {

namespace {

namespace mx = host::musicxml;
using host::Done;
using host::Fail;
using host::Result;

// The last part of a path: the file's own name.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How bad a status is when the files of a run are summed up: bad input over not written over
// refused over done.
int Severity(int status) {
    switch (status) {
    case kBadInput: return 3;
    case kFailed: return 2;
    case kRefused: return 1;
    default: return 0;
    }
}

// One input of a run over several scores, loaded as an open document of the host.
struct Job {
    std::string in, out;
    host::Document* document = nullptr;
    std::unique_ptr<mx::Score> score = std::make_unique<mx::Score>();
    std::string loadError;  // why the file could not be read
};

}  // namespace

// conceal or reveal over several scores: every input is loaded as an open document of the
// host, then the command runs on each in turn with its document current and the result is
// written under the input's name in the folder o.out. A file that fails is reported and the
// run goes on; the status is the worst of the files.
Result<int> RunBatch(const Options& o) {
    std::vector<Job> jobs(o.ins.size());
    std::map<std::string, size_t> byOutput;
    for (size_t i = 0; i < o.ins.size(); ++i) {
        jobs[i].in = o.ins[i];
        const std::string name = BaseName(o.ins[i]);
        if (name.empty() || name == "." || name == "..")
            return Fail(o.ins[i] + ": names no file, so its result has no name");
        jobs[i].out = o.out + (o.out.back() == '/' ? "" : "/") + name;
        auto [first, added] = byOutput.emplace(jobs[i].out, i);
        if (!added)
            return Fail(o.ins[first->second] + " and " + o.ins[i] + " would both be written as " + jobs[i].out +
                        "; nothing written");
    }

    host::Host& h = host::TheHost();
    host::Document* spare = &h.Current();  // the host's first document, still empty
    for (Job& job : jobs) {
        if (!IsScoreName(job.in)) {
            job.loadError = job.in + ": not a .musicxml, .xml or .mxl file, so its result would not be a score";
            continue;
        }
        host::Document& d = spare ? *spare : h.NewDocument();
        spare = nullptr;
        d.path = job.in;
        Done loaded = ReadScore(job.in, *job.score, d);
        if (loaded) {
            job.document = &d;
            continue;
        }
        job.loadError = loaded.error();
        // A score read in part is no open document: its document is emptied for the next input.
        const int16_t number = d.number;
        const host::Window window = d.window;
        d = host::Document();
        d.number = number;
        d.window = window;
        job.score.reset();
        spare = &d;
    }

    // The options of one file: the list of every input stays out of the copies made per file.
    Options each = o;
    each.ins.clear();
    int worst = kOk;
    int counts[4] = {};  // by status: done, not written, bad input, refused
    for (Job& job : jobs) {
        int status = kBadInput;
        if (!job.document) {
            std::cerr << "fxhost: " << mx::Printable(job.loadError) << "\n";
        } else {
            h.SetCurrent(job.document->number);
            Options one = each;
            one.in = job.in;
            one.out = job.out;
            try {
                Result<int> ran = RunLoaded(one, *job.score, *job.document, true);
                if (ran) {
                    status = *ran;
                } else {
                    std::cerr << "fxhost: " << mx::Printable(ran.error()) << "\n";
                }
            } catch (const std::bad_alloc&) {
                std::cerr << "fxhost: " << mx::Printable(job.in) << ": out of memory; not written\n";
                status = kFailed;
            } catch (const std::exception& e) {
                std::cerr << "fxhost: " << mx::Printable(job.in) << ": " << mx::Printable(e.what())
                          << "; not written\n";
                status = kFailed;
            }
            job.score.reset();  // its text is no longer needed
        }
        ++counts[status];
        if (Severity(status) > Severity(worst)) worst = status;
    }
    std::cout << jobs.size() << (jobs.size() == 1 ? " file: " : " files: ") << counts[kOk] << " written, "
              << counts[kBadInput] << " bad input, " << counts[kFailed] << " not written, " << counts[kRefused]
              << " refused\n";
    return worst;
}

}  // namespace fxhost
