/*
 * Times our download program against curl on the same seeded file, each run as a child process.
 * The constructor makes the source file or reuses it, starts a server for it, registers three
 * benchmarks and lists the rows that compare them. The benchmarks run later, so their functions
 * hold the common state by shared_ptr, while the server belongs to the DownloadBench object, which
 * must therefore stay alive until they have run.
 */
#include "download_job.h"

#include "child_process.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace pagewell::bench {

namespace {

constexpr std::int64_t kSourceBytes = 256'000'000;
// Must not be 0: the xorshift steps would keep a zero state at zero and the file would be all
// zeros.
constexpr std::uint64_t kSeed = 0x5eed'2026'0040ULL;
constexpr const char* kApiKey = "benchApiKey0123456789";
constexpr const char* kProductKey = "benchProductKey0123456789";
constexpr const char* kInstallId = "0123456789abcdef0123456789abcdef";
constexpr double kTarget = 0.9;

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
    }
    ~Sha256() { EVP_MD_CTX_free(context_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const char* data, std::size_t size) { EVP_DigestUpdate(context_, data, size); }
    // Finishes the digest, so it can be called once and no update may follow.
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, digest, &length);
        std::string out;
        char buf[3];
        for (unsigned int i = 0; i < length; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", digest[i]);
            out += buf;
        }
        return out;
    }

private:
    EVP_MD_CTX* context_;
};

std::string sha256_of_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Sha256 hash;
    std::vector<char> buffer(1 << 20);
    // The last read can come up short and end the loop, but its bytes still count: gcount() says
    // how many are hashed.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        hash.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return hash.hex();
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    // The extraction below takes one word, so the line end written after the hash does not get
    // into the comparison.
    std::string text;
    in >> text;
    return text;
}

// The seeded file, written once: xorshift64* bytes, which no layer can compress away.
void make_source(const fs::path& path, const fs::path& hash_path) {
    // Written under another name and renamed last, after the hash file, so a file under the final
    // name is whole and has its hash.
    const fs::path partial = path.string() + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    Sha256 hash;
    std::vector<std::uint64_t> block(1 << 19);  // 4 MiB
    std::uint64_t x = kSeed;
    std::int64_t left = kSourceBytes;
    while (left > 0) {
        for (std::uint64_t& word : block) {
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            word = x * 0x2545F4914F6CDD1DULL;
        }
        // The last block is cut to what is left: 61 blocks of 4194304 bytes make 255852544, and
        // the final write takes 147456.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() * 8)));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        hash.update(reinterpret_cast<const char*>(block.data()), n);
        left -= static_cast<std::int64_t>(n);
    }
    // Closing flushes the buffer, so a late write error shows in the check.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + partial.string());
    std::ofstream(hash_path) << hash.hex() << "\n";
    fs::rename(partial, path);
}

}  // namespace

struct DownloadBench::Shared {
    fs::path cli;
    fs::path scratch;
    std::string url;
    std::string source_hash;
};

namespace {

// Runs one download as a child process, times it from start to exit, then checks what it wrote.
void time_download(benchmark::State& state, const std::string& source_hash, const std::vector<std::string>& argv,
                   const fs::path& output) {
    for (auto _ : state) {
        // An old output must not pass for this run's result.
        fs::remove(output);
        const ChildResult r = run_child(argv);
        if (r.exit_code != 0) {
            state.SkipWithError((argv[0] + " failed with exit code " + std::to_string(r.exit_code)).c_str());
            break;
        }
        // Hands over the time run_child measured, as UseManualTime below expects.
        state.SetIterationTime(r.seconds);
        state.counters["child_cpu"] = r.cpu_seconds;
        // Outside the timed part: the file must be the source, byte for byte.
        std::error_code error;
        const auto size = fs::file_size(output, error);
        if (error || static_cast<std::int64_t>(size) != kSourceBytes) {
            state.SkipWithError((output.filename().string() + " has " + std::to_string(size) + " bytes").c_str());
            break;
        }
        if (sha256_of_file(output) != source_hash) {
            state.SkipWithError((output.filename().string() + " differs from the source").c_str());
            break;
        }
        fs::remove(output);
    }
}

}  // namespace

DownloadBench::DownloadBench(const fs::path& folder, const fs::path& cli, bool plain)
    : shared_(std::make_shared<Shared>()) {
    fs::create_directories(folder);
    // Size and seed are in the name, so changing either makes a new file instead of reusing the
    // old one.
    const fs::path source = folder / ("source-" + std::to_string(kSourceBytes) + "-" + std::to_string(kSeed) + ".bin");
    const fs::path hash_path = source.string() + ".sha256";
    std::error_code error;
    // The size is read before error is tested, since && goes left to right and the call sets
    // error. A source without its hash file is made anew.
    const bool reused = fs::file_size(source, error) == static_cast<std::uintmax_t>(kSourceBytes) && !error &&
                        fs::exists(hash_path);
    const auto started = std::chrono::steady_clock::now();
    if (!reused) make_source(source, hash_path);
    shared_->source_hash = read_text(hash_path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    server_ = std::make_unique<FileServer>(source);
    shared_->cli = cli;
    shared_->scratch = folder / "scratch";
    shared_->url = server_->url("/api/files/update.zip");
    fs::create_directories(shared_->scratch);

    char mb[32];
    std::snprintf(mb, sizeof mb, "%.1f MB", static_cast<double>(kSourceBytes) / 1e6);
    char made[32];
    std::snprintf(made, sizeof made, "%.1f s", seconds);
    description_ = source.string() + " (" + mb + ", " + (reused ? "reused" : std::string("made in ") + made) +
                   "), served by " + shared_->url;

    const std::string form = std::string("api_key=") + kApiKey + "&product_key=" + kProductKey +
                             "&client_install_id=" + kInstallId;
    // Makes one benchmark function per worker count. Each has its own output file and its own
    // copies, so nothing refers to this constructor's locals when it runs.
    const auto ours = [shared = shared_](int workers) {
        const fs::path output = shared->scratch / ("pagewell-" + std::to_string(workers) + ".bin");
        return [shared, workers, output](benchmark::State& state) {
            time_download(state, shared->source_hash,
                          {shared->cli.string(), shared->url, output.string(), std::to_string(workers), kApiKey,
                           kProductKey, kInstallId},
                          output);
        };
    };
    const fs::path curl_output = shared_->scratch / "curl.bin";
    auto curl = [shared = shared_, form, curl_output](benchmark::State& state) {
        time_download(state, shared->source_hash,
                      {"curl", "-s", "-X", "POST", "--data", form, "-H", "Accept-Encoding: identity", "-o",
                       curl_output.string(), shared->url},
                      curl_output);
    };
    for (auto* b : {benchmark::RegisterBenchmark("download/streamed/pagewell", ours(1)),
                    benchmark::RegisterBenchmark("download/ranged/pagewell", ours(4)),
                    benchmark::RegisterBenchmark("download/curl", curl)}) {
        // Manual time makes the library use the child's seconds. Without plain the run is fixed at
        // one iteration; with it the library picks the number.
        b->UseManualTime()->Unit(benchmark::kMillisecond);
        if (!plain) b->Iterations(1);
    }
    // Both rows take the same curl benchmark as their reference, and the names repeat those
    // registered above, so a rename must change both places.
    rows_.push_back({std::string("download, streamed (") + mb + ", one stream)", "download/streamed/pagewell",
                     "download/curl", "curl -s -X POST, one stream", kTarget, kSourceBytes});
    rows_.push_back({std::string("download, ranged (") + mb + ", 4 parts)", "download/ranged/pagewell",
                     "download/curl", "curl -s -X POST, one stream", kTarget, kSourceBytes});
}

DownloadBench::~DownloadBench() = default;

}  // namespace pagewell::bench
