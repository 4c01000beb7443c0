#pragma once

// The download job: ours (downloadFile through a real service client, as a program) against curl,
// both fetching one seeded 256 MB file by POST from one local server, written into the same file
// system. Each run's output is checked against the source (size and SHA-256) outside the timed part.

#include "download_server.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pagewell::bench {

// One row of the table: the benchmark names of ours and of the reference, and the least share of
// the reference's throughput that ours must reach.
struct DownloadRow {
    std::string title;
    std::string ours;
    std::string reference;
    std::string reference_label;
    double target = 0;
    std::int64_t bytes = 0;
};

class DownloadBench {
public:
    // Makes the source file under `folder` (or reuses it), starts the server and registers the
    // benchmarks. `cli` is pagewell_download_cli. With `plain`, Google Benchmark picks the
    // iteration counts.
    DownloadBench(const std::filesystem::path& folder, const std::filesystem::path& cli, bool plain);
    ~DownloadBench();

    const std::vector<DownloadRow>& rows() const { return rows_; }
    // What was prepared, for the report's heading.
    const std::string& description() const { return description_; }

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<FileServer> server_;
    std::vector<DownloadRow> rows_;
    std::string description_;
};

}  // namespace pagewell::bench
