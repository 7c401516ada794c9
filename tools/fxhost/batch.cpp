// fxhost conceal|reveal IN... -o DIR: one command over many scores, each an open document.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <tuple>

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

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file an output lands on: an existing file (symbolic links followed) by device and inode;
// one not there yet (also the end of a link that leads nowhere yet) by its folder's device and
// inode and its name. Two outputs with one landing would overwrite each other.
struct Landing {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty for an existing file
    bool operator<(const Landing& o) const {
        return std::tie(device, inode, name) < std::tie(o.device, o.inode, o.name);
    }
};

// False when the landing cannot be told (the write reports why, in its turn).
bool LandingOf(std::string path, Landing* landing) {
    for (int hop = 0; hop < 40; ++hop) {  // the system's own limit of links in a row
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || stat(FolderOf(path).c_str(), &st) != 0) return false;
            *landing = Landing{st.st_dev, st.st_ino, BaseName(path)};
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *landing = Landing{st.st_dev, st.st_ino, ""};
            return true;
        }
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), &target[0], target.size());
        if (n < 0 || size_t(n) >= target.size()) return false;
        target.resize(size_t(n));
        path = !target.empty() && target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    return false;
}

// Empties a document for the next score, keeping its number and window.
void Empty(host::Document& d) {
    const int16_t number = d.number;
    const host::Window window = d.window;
    d = host::Document();
    d.number = number;
    d.window = window;
}

// Document numbers are 16 bits: a run over more scores opens this many at a time, and the next
// group reuses their documents.
constexpr size_t kOpenDocuments = 0x7FFF;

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
// host (at most 32767 at a time, as many as the host can number), then the command runs on each
// in turn with its document current and the result is written under the input's name in the
// folder o.out. A file that fails is reported and the run goes on; the status is the worst of
// the files.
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

    // Outputs that are one file under two names (links) are refused like two of one name.
    std::map<Landing, size_t> byLanding;
    for (size_t i = 0; i < jobs.size(); ++i) {
        Landing landing;
        if (!LandingOf(jobs[i].out, &landing)) continue;
        auto [first, added] = byLanding.emplace(landing, i);
        if (!added)
            return Fail(jobs[first->second].out + " and " + jobs[i].out + " are the same file, so the results of " +
                        o.ins[first->second] + " and " + o.ins[i] + " would overwrite each other; nothing written");
    }

    host::Host& h = host::TheHost();
    // The options of one file: the list of every input stays out of the copies made per file.
    Options each = o;
    each.ins.clear();
    int worst = kOk;
    int counts[4] = {};                                    // by status: done, not written, bad input, refused
    std::vector<host::Document*> documents{&h.Current()};  // the host's first document, still empty
    for (size_t start = 0; start < jobs.size(); start += kOpenDocuments) {
        const size_t end = std::min(jobs.size(), start + kOpenDocuments);
        size_t used = 0;
        for (size_t i = start; i < end; ++i) {
            Job& job = jobs[i];
            if (!IsScoreName(job.in)) {
                job.loadError = job.in + ": not a .musicxml, .xml or .mxl file, so its result would not be a score";
                continue;
            }
            if (used == documents.size()) documents.push_back(&h.NewDocument());
            host::Document& d = *documents[used];
            d.path = job.in;
            Done loaded = ReadScore(job.in, *job.score, d);
            if (loaded) {
                job.document = &d;
                ++used;
                continue;
            }
            job.loadError = loaded.error();
            // A score read in part is no open document: its document is emptied for the next input.
            Empty(d);
            job.score.reset();
        }

        for (size_t i = start; i < end; ++i) {
            Job& job = jobs[i];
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
                job.score.reset();                            // its text is no longer needed
                if (end < jobs.size()) Empty(*job.document);  // the next group reuses it
                job.document = nullptr;
            }
            ++counts[status];
            if (Severity(status) > Severity(worst)) worst = status;
        }
    }
    std::cout << jobs.size() << (jobs.size() == 1 ? " file: " : " files: ") << counts[kOk] << " written, "
              << counts[kBadInput] << " bad input, " << counts[kFailed] << " not written, " << counts[kRefused]
              << " refused\n";
    return worst;
}

}  // namespace fxhost
