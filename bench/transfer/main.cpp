// Transfer throughput of the command client through the fake module on loopback:
// result-file download (16 MiB and 256 MiB) and upload (64 MiB), each beside the
// coreutils `base64` doing comparable work on the same bytes in the same run;
// and downloads cut into the small events a module's recording stream uses
// (7 bytes each, 1 MiB and 4 MiB), whose cost must grow with the file, not
// with its square. Every figure is the best of a few runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fake_module.h"
#include "kortucall.h"
#include "korturequest.h"

extern char** environ;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kSmallDownload = 16 * kMiB;
constexpr uint64_t kLargeDownload = 256 * kMiB;
constexpr uint64_t kUpload = 64 * kMiB;
// The fake's recording stream hands out this many raw bytes per event.
constexpr size_t kSmallEventBytes = 7;
constexpr uint64_t kSmallEventsShort = kMiB;
constexpr uint64_t kSmallEventsLong = 4 * kMiB;
// Four times the bytes may take at most this many times as long.
constexpr double kSmallEventsGrowthBudget = 4.5;

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double best(double sofar, double t) { return t < 0 ? sofar : (sofar < 0 || t < sofar ? t : sofar); }

double mbPerSecond(uint64_t bytes, double secs) { return double(bytes) / 1e6 / secs; }

long peakRssMiB()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

bool writePatternFile(const std::string& path, uint64_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<char> buf(kMiB);
    for (uint64_t off = 0; off < size; off += buf.size()) {
        const size_t n = size_t(std::min<uint64_t>(buf.size(), size - off));
        for (size_t i = 0; i < n; ++i)
            buf[i] = char(fake::patternByte(off + i));
        if (std::fwrite(buf.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
    }
    return std::fclose(f) == 0;
}

// Runs `argv` with stdin and stdout redirected to files; returns seconds, or -1.
double timeTool(const std::vector<std::string>& args, const std::string& in, const std::string& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds(t0, t1) : -1;
}

double download(fake::FakeModule& module, uint64_t size, const std::string& path, size_t eventBytes = 48 * 1024)
{
    module.script("Record.extractStream",
                  fake::Reply().add(fake::Event::generated("outStream", size, eventBytes)).add(fake::Event::success("")));
    const auto t0 = std::chrono::steady_clock::now();
    const kortu_res_t res = KortuCall("Record.extractStream")
                                .host("127.0.0.1", module.port())
                                .param("-name", "bench")
                                .param("-stream", "ARCHIVE")
                                .param("-outStream", path)
                                .dispatch([](std::string) {});
    const auto t1 = std::chrono::steady_clock::now();
    if (!res.success || fileSize(path) != size) {
        std::fprintf(stderr, "download of %llu bytes failed: %s\n", (unsigned long long)size, res.message.c_str());
        return -1;
    }
    return seconds(t0, t1);
}

}  // namespace

int main()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_transfer.XXXXXX";
    if (!mkdtemp(&dirTemplate[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirTemplate;
    KortuRequest::setIdleTimeoutMillis(60000);

    fake::FakeModule module("127.0.0.1", 0);
    module.setKeepUploadBytes(false);
    if (!module.start()) {
        std::fprintf(stderr, "fake module: %s\n", module.lastError().c_str());
        return 1;
    }

    std::printf("bench_transfer: command client through the fake module on 127.0.0.1, files in %s\n", dir.c_str());
    std::printf("MB = 10^6 bytes; rates are of the file's own bytes (not of the Base64 text)\n\n");

    // Downloads: warm-up, then 16 MiB and 256 MiB.
    const long rssStart = peakRssMiB();
    download(module, kMiB, dir + "/warmup.bin");
    // Best of several runs: other work on the machine only ever slows a run down.
    double tSmall = -1, tLarge = -1;
    for (int i = 0; i < 5; ++i)
        tSmall = best(tSmall, download(module, kSmallDownload, dir + "/small.bin"));
    const long rssAfterSmall = peakRssMiB();
    for (int i = 0; i < 2; ++i)
        tLarge = best(tLarge, download(module, kLargeDownload, dir + "/large.bin"));
    const long rssAfterLarge = peakRssMiB();
    if (tSmall < 0 || tLarge < 0)
        return 1;

    // base64 -d on the Base64 text of the same 256 MiB.
    const std::string raw256 = dir + "/large.bin", text256 = dir + "/large.b64";
    if (timeTool({"base64", "-w0"}, raw256, text256) < 0) {
        std::fprintf(stderr, "could not run base64\n");
        return 1;
    }
    double tToolDecode = -1;
    for (int i = 0; i < 2; ++i)
        tToolDecode = best(tToolDecode, timeTool({"base64", "-d"}, text256, dir + "/large.decoded"));
    ::unlink(text256.c_str());
    ::unlink((dir + "/large.decoded").c_str());

    // Upload of 64 MiB, and base64 encoding the same file.
    const std::string up = dir + "/upload.bin";
    if (!writePatternFile(up, kUpload))
        return 1;
    const long rssBeforeUpload = peakRssMiB();
    double tUpload = -1, tToolEncode = -1;
    for (int i = 0; i < 3; ++i) {
        const auto u0 = std::chrono::steady_clock::now();
        const kortu_res_t ures = KortuCall("Server.installUpdate")
                                     .host("127.0.0.1", module.port())
                                     .param("-rupdate", up)
                                     .dispatch([](std::string) {});
        const auto u1 = std::chrono::steady_clock::now();
        const fake::Request req = module.lastRequest();
        const bool uploadOk = ures.success && req.uploads.count("-rupdate") &&
                              req.uploads.at("-rupdate").crcMatches() && req.uploads.at("-rupdate").size == kUpload;
        if (!uploadOk) {
            std::fprintf(stderr, "upload failed: %s\n", ures.message.c_str());
            return 1;
        }
        tUpload = best(tUpload, seconds(u0, u1));
        tToolEncode = best(tToolEncode, timeTool({"base64", "-w0"}, up, dir + "/upload.b64"));
    }

    // Small events: every event costs its own parse, so a parser that looks
    // further than the event it is on turns the download quadratic.
    // The two sizes take turns, so that a busy spell on the machine slows
    // both alike rather than one of them.
    double tEventsShort = -1, tEventsLong = -1;
    for (int i = 0; i < 3; ++i) {
        tEventsShort = best(tEventsShort, download(module, kSmallEventsShort, dir + "/events1.bin", kSmallEventBytes));
        tEventsLong = best(tEventsLong, download(module, kSmallEventsLong, dir + "/events4.bin", kSmallEventBytes));
    }
    if (tEventsShort < 0 || tEventsLong < 0)
        return 1;

    const double dlSmall = mbPerSecond(kSmallDownload, tSmall), dlLarge = mbPerSecond(kLargeDownload, tLarge);
    const double toolDec = mbPerSecond(kLargeDownload, tToolDecode);
    const double upRate = mbPerSecond(kUpload, tUpload), toolEnc = mbPerSecond(kUpload, tToolEncode);

    std::printf("download  16 MiB : %8.1f MB/s  (%.3f s)\n", dlSmall, tSmall);
    std::printf("download 256 MiB : %8.1f MB/s  (%.3f s)\n", dlLarge, tLarge);
    std::printf("base64 -d 256 MiB: %8.1f MB/s  (%.3f s)\n", toolDec, tToolDecode);
    std::printf("upload    64 MiB : %8.1f MB/s  (%.3f s)\n", upRate, tUpload);
    std::printf("base64    64 MiB : %8.1f MB/s  (%.3f s)\n", toolEnc, tToolEncode);
    std::printf("download   1 MiB in %zu-byte events: %8.3f MB/s  (%.3f s)\n", kSmallEventBytes,
                mbPerSecond(kSmallEventsShort, tEventsShort), tEventsShort);
    std::printf("download   4 MiB in %zu-byte events: %8.3f MB/s  (%.3f s)\n", kSmallEventBytes,
                mbPerSecond(kSmallEventsLong, tEventsLong), tEventsLong);
    std::printf("peak RSS: start %ld MiB, after 16 MiB download %ld MiB, after 256 MiB download %ld MiB, "
                "after 64 MiB upload %ld MiB (before it %ld MiB)\n",
                rssStart, rssAfterSmall, rssAfterLarge, peakRssMiB(), rssBeforeUpload);

    const double perMbSmall = tSmall / double(kSmallDownload), perMbLarge = tLarge / double(kLargeDownload);
    const double linearity = perMbLarge / perMbSmall;
    const bool dlBudget = dlLarge >= 0.5 * toolDec;
    const bool upBudget = upRate >= 0.5 * toolEnc;
    const bool linear = linearity >= 0.75 && linearity <= 1.25;
    const double eventsGrowth = tEventsLong / tEventsShort;
    const bool eventsLinear = eventsGrowth <= kSmallEventsGrowthBudget;
    std::printf("\nbudget: download >= half of base64 -d: %s (%.2fx)\n", dlBudget ? "met" : "MISSED", dlLarge / toolDec);
    std::printf("budget: upload >= half of base64: %s (%.2fx)\n", upBudget ? "met" : "MISSED", upRate / toolEnc);
    std::printf("budget: download time per MB, 256 MiB vs 16 MiB within 25%%: %s (ratio %.2f)\n",
                linear ? "met" : "MISSED", linearity);
    std::printf("budget: %zu-byte events, 4 MiB within %.1fx the time of 1 MiB: %s (%.2fx)\n", kSmallEventBytes,
                kSmallEventsGrowthBudget, eventsLinear ? "met" : "MISSED", eventsGrowth);

    for (const char* f : {"/warmup.bin", "/small.bin", "/large.bin", "/events1.bin", "/events4.bin", "/upload.bin", "/upload.b64"})
        ::unlink((dir + f).c_str());
    ::rmdir(dir.c_str());
    return dlBudget && upBudget && linear && eventsLinear ? 0 : 2;
}
