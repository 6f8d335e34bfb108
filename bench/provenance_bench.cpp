// Driver of the provenance benchmark.
//
//   provenance_bench accuracy FOLDER [SECONDS]
//       makes the cases of known provenance in FOLDER, judges each, and
//       prints one line per case, the confusion table of the verdicts and
//       the lossy cut-off errors; exit status 1 when a case is misjudged.
//   provenance_bench table LIST
//       judges the files of LIST (lines "expected<TAB>name<TAB>path") and
//       prints one line per file with its evidence, the confusion table
//       and the share of each kind recognised; exit status 1 when a
//       genuine file is flagged or an upsampled or padded one is missed.
//   provenance_bench cost FILE
//       the analysis alone over FILE's decoded samples (held in memory)
//       against the lookup's measurement phase of the same file, both in
//       processor time (the machine is shared: the wall clock says little);
//       prints "analysis_seconds=A judging_seconds=J measurements_seconds=M"
//       (J: the verdict's share of A, the frame-grid searches included; M:
//       the whole decoding pass with its child processes, the analysis
//       included).
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "lookup/measuring/file_pass.h"
#include "lookup/pipeline/measurements.h"
#include "lookup/services/settings.h"
#include "tests/lookup/provenance_cases.h"

namespace {

// Processor time (user and system) used so far by `who`: this thread, the
// whole process, or its waited-for children.
double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
double process_and_children() { return cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN); }
// This thread's processor time to the nanosecond (getrusage gives it in
// whole clock ticks here, 4 ms, a sixth of what the analysis costs).
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int cost(const std::string& path) {
    lookup::init();
    const lookup::StreamInfo info = lookup::audio_info(path);
    const int rate = static_cast<int>(std::get<long long>(*info.sample_rate)), channels = static_cast<int>(*info.channels);
    const common::process::Result decoded = common::process::run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s32le", "-acodec", "pcm_s32le", "-"});
    std::vector<std::int32_t> samples(decoded.out.size() / 4);
    std::memcpy(samples.data(), decoded.out.data(), samples.size() * 4);
    // Fed in blocks of 4608 frames, as a FLAC decoder hands them over.
    const double start = thread_seconds();
    lookup::ProvenanceMeter meter({rate, channels, static_cast<int>(*info.bit_depth), false});
    const std::size_t block = 4608 * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < samples.size(); at += block)
        meter.feed(std::span<const std::int32_t>(samples.data() + at, std::min(block, samples.size() - at)));
    const double judged = thread_seconds();
    const lookup::Provenance p = lookup::judge_provenance(meter);
    const double analysis = thread_seconds() - start, judging = thread_seconds() - judged;
    const double m_start = process_and_children();
    lookup::wait_for_all(lookup::start_file_pass(path));  // the whole decoding pass, every figure
    const double measurements = process_and_children() - m_start;
    std::printf("verdict=%s analysis_seconds=%.4f judging_seconds=%.4f measurements_seconds=%.3f\n", p.verdict.c_str(), analysis,
                judging, measurements);
    return 0;
}

const std::vector<std::string> kVerdicts{"genuine", "upsampled", "padded", "lossy", "unknown"};

// The confusion table: one row per expected verdict, one column per verdict given.
void print_confusion(std::map<std::string, std::map<std::string, int>>& counts) {
    std::printf("\nconfusion (rows: expected, columns: verdict)\n%-10s", "");
    for (const auto& v : kVerdicts) std::printf(" %9s", v.c_str());
    std::printf("\n");
    for (const auto& e : kVerdicts) {
        if (!counts.count(e)) continue;
        std::printf("%-10s", e.c_str());
        for (const auto& v : kVerdicts) std::printf(" %9d", counts[e][v]);
        std::printf("\n");
    }
}

int table(const std::string& list_path) {
    lookup::init();
    std::ifstream list(list_path);
    std::map<std::string, std::map<std::string, int>> counts;
    std::map<std::string, int> totals;
    int failures = 0;
    std::string line;
    std::printf("%-28s %-10s %-10s %5s %6s %4s  %s\n", "case", "expected", "verdict", "bits", "bw_hz", "conf", "evidence");
    while (std::getline(list, line)) {
        const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        const std::string expected = line.substr(0, t1), name = line.substr(t1 + 1, t2 - t1 - 1), path = line.substr(t2 + 1);
        const lookup::Provenance p = provenancecases::judge_file(path);
        ++counts[expected][p.verdict];
        ++totals[expected];
        const bool flagged = p.verdict == "upsampled" || p.verdict == "padded" || p.verdict == "lossy";
        const bool wrong = expected == "genuine" ? flagged : p.verdict != expected;
        // Missed lossy cases count against the 90 % target, not singly.
        if (wrong && expected != "lossy") ++failures;
        std::string evidence;
        for (const auto& e : p.evidence) evidence += (evidence.empty() ? "" : " | ") + e.rule + ": " + e.text;
        std::printf("%-28s %-10s %-10s %2d/%-2d %6d %4d  %s%s\n", name.c_str(), expected.c_str(), p.verdict.c_str(), p.effective_bits,
                    p.container_bits, p.bandwidth_hz, p.confidence, evidence.c_str(), wrong ? "  <-- wrong" : "");
        std::fflush(stdout);
    }
    print_confusion(counts);
    std::printf("\n");
    for (const auto& e : kVerdicts) {
        if (!totals.count(e)) continue;
        const int right = e == "genuine" ? totals[e] - counts[e]["upsampled"] - counts[e]["padded"] - counts[e]["lossy"] : counts[e][e];
        std::printf("%-10s %d of %d recognised (%.0f %%)%s\n", e.c_str(), right, totals[e], 100.0 * right / totals[e],
                    e == "genuine" ? " (not flagged)" : "");
    }
    const double lossy_share = totals["lossy"] ? static_cast<double>(counts["lossy"]["lossy"]) / totals["lossy"] : 1.0;
    if (lossy_share < 0.9) ++failures;
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s accuracy FOLDER [SECONDS] | cost FILE\n", argv[0]);
        return 2;
    }
    if (std::string(argv[1]) == "cost") return cost(argv[2]);
    if (std::string(argv[1]) == "table") return table(argv[2]);
    const std::filesystem::path dir = argv[2];
    const double seconds = argc > 3 ? std::atof(argv[3]) : 4.0;
    const auto cases = provenancecases::make_cases(dir, seconds);
    std::map<std::string, std::map<std::string, int>> table;
    int wrong = 0;
    std::printf("%-30s %-10s %-10s %5s %6s %8s %7s %4s\n", "case", "expected", "verdict", "bits", "bw_hz", "from_hz", "cut_hz", "conf");
    for (const auto& c : cases) {
        const lookup::Provenance p = provenancecases::judge_file(dir / (c.name + ".flac"));
        ++table[c.verdict][p.verdict];
        std::string cut = p.lossy_cutoff_hz ? std::to_string(*p.lossy_cutoff_hz) : "-";
        if (p.lossy_cutoff_hz && c.lossy_cutoff_hz) cut += " (" + std::to_string(*p.lossy_cutoff_hz - *c.lossy_cutoff_hz) + ")";
        const bool ok = p.verdict == c.verdict && (c.verdict != "upsampled" || !c.upsampled_from_hz || p.upsampled_from_hz == c.upsampled_from_hz);
        wrong += !ok;
        std::printf("%-30s %-10s %-10s %2d/%-2d %6d %8s %7s %4d%s\n", c.name.c_str(), c.verdict.c_str(), p.verdict.c_str(),
                    p.effective_bits, p.container_bits, p.bandwidth_hz,
                    p.upsampled_from_hz ? std::to_string(*p.upsampled_from_hz).c_str() : "-", cut.c_str(), p.confidence,
                    ok ? "" : "  <-- wrong");
    }
    print_confusion(table);
    std::printf("\nwrong: %d of %zu\n", wrong, cases.size());
    return wrong ? 1 : 0;
}
