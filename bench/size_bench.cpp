// How fxhost's work grows with the size of a score, in the process (no process start counted):
//   ConcealParts/N:    `conceal` on a score of N one-staff parts (read, command, write);
//   ImportWords/N:     reading a score of N distinct words in one measure;
//   ImportMeasures/N:  reading a score of N measures, all numbered "1".
// Each reports the cost per part, word or measure ("per_item", seconds). Linear work costs the
// same per item at every size: after the runs (three repetitions each, the median counted), each family's largest size is compared with the
// size a tenth of it, and a cost per item more than 1.5 times as high is reported (exit 1).
//   size_bench [--benchmark_... options] [folder for the generated scores, default /tmp]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/musicxml/musicxml.h"
#include "platform/registry.h"
#include "tools/fxhost/commands.h"

namespace {

std::string gFolder = "/tmp";

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n";
const char kOnePart[] = "<part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>\n";
const char kRest[] = "<note><rest/><duration>4</duration></note>";
const char kDivisions[] = "<attributes><divisions>1</divisions></attributes>";

std::string Parts(int n) {
    std::ostringstream s;
    s << kHead << "<part-list>\n";
    for (int p = 1; p <= n; ++p)
        s << "<score-part id=\"P" << p << "\"><part-name>P" << p << "</part-name></score-part>\n";
    s << "</part-list>\n";
    for (int p = 1; p <= n; ++p)
        s << "<part id=\"P" << p << "\"><measure number=\"1\">" << kDivisions << kRest << "</measure></part>\n";
    s << "</score-partwise>\n";
    return s.str();
}

std::string Words(int n) {
    std::ostringstream s;
    s << kHead << kOnePart << "<part id=\"P1\"><measure number=\"1\">" << kDivisions << "\n";
    for (int w = 0; w < n; ++w)
        s << "<direction><direction-type><words>w" << w << "</words></direction-type></direction>\n";
    s << kRest << "</measure></part></score-partwise>\n";
    return s.str();
}

std::string Measures(int n) {
    std::ostringstream s;
    s << kHead << kOnePart << "<part id=\"P1\">\n";
    for (int m = 0; m < n; ++m) s << "<measure number=\"1\">" << (m == 0 ? kDivisions : "") << kRest << "</measure>\n";
    s << "</part></score-partwise>\n";
    return s.str();
}

// The score's file, written on first use.
std::string ScoreFile(const std::string& kind, int n, std::string (*make)(int)) {
    static std::map<std::string, std::string> written;
    const std::string path = gFolder + "/size-bench-" + kind + "-" + std::to_string(n) + ".musicxml";
    if (!written.count(path)) {
        std::ofstream(path, std::ios::binary) << make(n);
        written[path] = path;
    }
    return path;
}

// A host as fxhost starts it.
host::Host& FreshHost() {
    platform::ResetRegistry();
    host::Host& h = host::ResetHost();
    host::Install("FINALE.EXE");
    h.logCalls = false;
    return h;
}

void PerItem(benchmark::State& state) {
    state.counters["per_item"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ConcealParts(benchmark::State& state) {
    const std::string in = ScoreFile("parts", int(state.range(0)), Parts);
    const std::string out = gFolder + "/size-bench-out.musicxml";
    host::Result<fxhost::Options> o = fxhost::ParseArgs({"conceal", in, "-o", out});
    if (!o) {
        state.SkipWithError(o.error().c_str());
        return;
    }
    std::ostringstream summary;
    std::streambuf* console = std::cout.rdbuf(summary.rdbuf());
    for (auto _ : state) {
        FreshHost();
        host::Result<int> status = fxhost::RunCommand(*o);
        if (!status || *status != fxhost::kOk) state.SkipWithError("conceal failed");
        summary.str("");
    }
    std::cout.rdbuf(console);
    unlink(out.c_str());
    PerItem(state);
}

void Import(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        host::Host& h = FreshHost();
        host::musicxml::Score score;
        host::Done loaded = host::musicxml::Load(path, score, h.Current());
        if (!loaded) state.SkipWithError(loaded.error().c_str());
        benchmark::DoNotOptimize(score);
    }
    PerItem(state);
}

void ImportWords(benchmark::State& state) { Import(state, ScoreFile("words", int(state.range(0)), Words)); }
void ImportMeasures(benchmark::State& state) { Import(state, ScoreFile("measures", int(state.range(0)), Measures)); }

BENCHMARK(ConcealParts)->Arg(3277)->Arg(5000)->Arg(32767)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(ImportWords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(ImportMeasures)->Arg(3277)->Arg(32767)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Keeps the cost per item of every run beside printing it.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto found = r.counters.find("per_item");
            // The median of the repetitions (a loaded machine makes single runs noisy).
            if (found == r.counters.end() || r.error_occurred) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const std::string name = r.benchmark_name();
            const size_t slash = name.find('/');
            perItem[name.substr(0, slash)][std::stol(name.substr(slash + 1))] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<long, double>> perItem;  // family -> size -> seconds per item
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) gFolder = argv[1];
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool linear = true;
    std::printf("\ncost per item, largest size against a tenth of it (linear: at most 1.5)\n");
    for (const auto& [family, sizes] : reporter.perItem) {
        if (sizes.size() < 2) continue;
        const auto& [large, atLarge] = *sizes.rbegin();
        const auto& [small, atSmall] = *sizes.begin();
        const double ratio = atLarge / atSmall;
        std::printf("%-16s %6ld: %8.2f us, %6ld: %8.2f us, ratio %.2f%s\n", family.c_str(), small, atSmall * 1e6, large,
                    atLarge * 1e6, ratio, ratio > 1.5 ? "  NOT LINEAR" : "");
        if (ratio > 1.5) linear = false;
    }
    benchmark::Shutdown();
    return linear ? 0 : 1;
}
