// Benchmark of the fxhost tool as a user runs it, one process per run:
//   memory: peak resident memory of `conceal` on generated scores of 2 to 16 MB, against the
//           score's size (the tool's bound: at most 6 times the score from 10 MB on);
//   parts:  `conceal` and `list` on a score of 32767 one-staff parts, whose time shows whether
//           the lookups by part and by staff stay constant-time.
// Exits 1 when a bound does not hold.
//   fxhost_bench [folder for the generated scores]      (default: /tmp)
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs fxhost with the arguments, its output streams discarded.
Run Fxhost(const std::vector<std::string>& args) {
    Run r;
    std::fflush(stdout);  // the child must not write out what is buffered
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        std::vector<char*> argv{const_cast<char*>(FXHOST_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(FXHOST_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakKiB = usage.ru_maxrss;
    return r;
}

// A score as notation programs write them: eight parts, one element per line, two rests in
// every five entries. About 1.6 MB per 250 measures.
size_t WriteScore(const std::string& path, int measures) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n  <part-list>\n";
    for (int p = 1; p <= 8; ++p)
        out << "    <score-part id=\"P" << p << "\"><part-name>Part " << p << "</part-name></score-part>\n";
    out << "  </part-list>\n";
    unsigned seed = 1;
    for (int p = 1; p <= 8; ++p) {
        out << "  <part id=\"P" << p << "\">\n";
        for (int m = 1; m <= measures; ++m) {
            out << "    <measure number=\"" << m << "\">\n";
            if (m == 1)
                out << "      <attributes><divisions>4</divisions><key><fifths>0</fifths></key>"
                       "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>\n";
            for (int n = 0; n < 4; ++n) {
                seed = seed * 1103515245u + 12345u;
                if ((seed >> 16) % 5 < 2)
                    out << "      <note>\n        <rest/>\n        <duration>4</duration>\n        <voice>1</voice>\n"
                           "        <type>quarter</type>\n      </note>\n";
                else
                    out << "      <note default-x=\"80\">\n        <pitch>\n          <step>C</step>\n"
                           "          <octave>5</octave>\n        </pitch>\n        <duration>4</duration>\n"
                           "        <voice>1</voice>\n        <type>quarter</type>\n        <stem>up</stem>\n"
                           "      </note>\n";
            }
            out << "    </measure>\n";
        }
        out << "  </part>\n";
    }
    out << "</score-partwise>\n";
    return size_t(out.tellp());
}

size_t WriteManyParts(const std::string& path, int parts) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n<part-list>\n";
    for (int p = 1; p <= parts; ++p)
        out << "<score-part id=\"P" << p << "\"><part-name>P" << p << "</part-name></score-part>\n";
    out << "</part-list>\n";
    for (int p = 1; p <= parts; ++p)
        out << "<part id=\"P" << p
            << "\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
               "<note><rest/><duration>4</duration></note></measure></part>\n";
    out << "</score-partwise>\n";
    return size_t(out.tellp());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::string in = folder + "/fxhost-bench-in.musicxml", out = folder + "/fxhost-bench-out.musicxml";
    bool ok = true;

    std::printf("conceal, peak memory against the score's size\n");
    std::printf("%10s %12s %12s %8s %9s\n", "measures", "score (MB)", "peak (MB)", "ratio", "time (s)");
    for (int measures : {300, 1200, 2500}) {
        const double mb = double(WriteScore(in, measures)) / (1 << 20);
        const Run r = Fxhost({"conceal", in, "-o", out});
        const double peak = double(r.peakKiB) / 1024;
        std::printf("%10d %12.1f %12.1f %8.2f %9.2f%s\n", measures, mb, peak, peak / mb, r.seconds,
                    r.status != 0 ? "  FAILED" : "");
        if (r.status != 0 || (mb >= 10 && peak > 6 * mb)) ok = false;
    }

    std::printf("\n32767 one-staff parts\n");
    WriteManyParts(in, 32767);
    for (const char* command : {"list", "conceal"}) {
        const Run r = std::string(command) == "list" ? Fxhost({"list", in}) : Fxhost({"conceal", in, "-o", out});
        std::printf("%-8s %6.2f s, peak %.1f MB%s\n", command, r.seconds, double(r.peakKiB) / 1024,
                    r.status != 0 ? "  FAILED" : "");
        if (r.status != 0) ok = false;
    }
    unlink(in.c_str());
    unlink(out.c_str());
    if (!ok) std::printf("\nA bound does not hold (peak memory at most 6 times a score of 10 MB or more).\n");
    return ok ? 0 : 1;
}
