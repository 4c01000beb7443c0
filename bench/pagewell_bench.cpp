// Side-by-side benchmarks: each job of the store and the exchange against the reference that does
// the same raw work, on one seeded corpus, in one run.
//
// Search runs in this process, ours through search_notes and the reference as the same statement
// through SQLite's C API on the same connection. Export and import run as child processes, ours
// through pagewell_exchange_cli and the reference through zip or unzip, timed by the same
// spawn-to-exit clock: the reference is a program, so ours is measured as one too, start-up and
// all. The file download runs the same way, pagewell_download_cli against curl (download_job.h).
//
// The growth jobs time one call of ours on an input of size 4N against the same call on size N
// (the reference column): linear work gives a ratio near 4, and the target is 5.
//
// The web-page jobs run as programs on both sides too: a 1 MB Markdown note rendered as its web page
// by pagewell_page_cli against cmark-gfm's own program with the same extensions, and a 1 MB web page
// converted to Markdown against a program that only parses it with gumbo (the job's floor). Both
// inputs are made from the corpus's seed. The start-up jobs time the notes program from its start
// to its main window shown and idle (a probe that ends there) under a private Xvfb display: with an
// empty store against a bare wxWidgets frame (the toolkit's floor), and with the corpus's store
// against the empty one (the cost of the notes).
//
// By default every job runs a discarded warm-up pair, then ours and the reference alternately
// (AB BA AB ...) for --rounds rounds, and a table gives the medians and their ratio. --plain hands the
// registered benchmarks to Google Benchmark's own runner instead (for its flags and statistics).

#include "child_process.h"
#include "corpus.h"
#include "download_job.h"
#include "growth_pages.h"
#include "nested_pages.h"
#include "pages.h"
#include "startup_job.h"
#include "tree_shapes.h"

#include "exchange/html_to_markdown.h"
#include "exchange/html_tree.h"
#include "exchange/note_html.h"

#include "platform/platform.h"
#include "store/database.h"
#include "store/search.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace pagewell;

namespace {

constexpr int SEARCHES_PER_RUN = 5;

struct Options {
    fs::path cache = "build/bench/corpus";
    fs::path cli;
    int rounds = 7;
    std::set<std::string> jobs{"search", "export", "import", "growth", "download", "web-page", "page-to-markdown",
                               "start-up"};
    bool plain = false;
};

struct Job {
    std::string group;  // "search", "export", "import", ...: what --jobs selects
    std::string title;
    std::string ours;       // benchmark names
    std::string reference;
    std::string reference_label;
    double target = 0;
    std::vector<double> ours_seconds;
    std::vector<double> reference_seconds;
    std::vector<double> ours_cpu;
    std::vector<double> reference_cpu;
    std::string error;
    std::string note;
    // Bytes moved per run, for a throughput job: its ratio is ours over the reference's throughput
    // and must reach the target.
    std::int64_t bytes = 0;

    Job(std::string group_, std::string title_, std::string ours_, std::string reference_,
        std::string reference_label_, double target_)
        : group(std::move(group_)), title(std::move(title_)), ours(std::move(ours_)),
          reference(std::move(reference_)), reference_label(std::move(reference_label_)), target(target_) {}
};

// Collects the time of the one run that RunSpecifiedBenchmarks makes, instead of printing it.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            if (run.error_occurred) {
                error = run.error_message;
                continue;
            }
            const auto n = static_cast<double>(std::max<benchmark::IterationCount>(run.iterations, 1));
            seconds = run.real_accumulated_time / n;
            // A child's own CPU time when the run timed a child, else this thread's.
            const auto child = run.counters.find("child_cpu");
            cpu_seconds = child != run.counters.end() ? child->second.value : run.cpu_accumulated_time / n;
        }
    }
    double seconds = 0;
    double cpu_seconds = 0;
    std::string error;
};

// One run of the named benchmark; false (with the error set) when it failed.
bool run_once(const std::string& name, std::vector<double>& seconds, std::vector<double>& cpu, std::string& error) {
    Collector collector;
    if (benchmark::RunSpecifiedBenchmarks(&collector, "^" + name + "(/|$)") != 1) {
        error = "no benchmark named " + name;
        return false;
    }
    if (!collector.error.empty()) {
        error = collector.error;
        return false;
    }
    seconds.push_back(collector.seconds);
    cpu.push_back(collector.cpu_seconds);
    return true;
}

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// --- search -----------------------------------------------------------------------------------

void search_ours(benchmark::State& state, std::string term, std::size_t expected) {
    for (auto _ : state) {
        const std::vector<store::SearchResult> results = store::search_notes(term);
        benchmark::DoNotOptimize(results.data());
        if (results.size() != expected) {
            state.SkipWithError(("search_notes gave " + std::to_string(results.size()) + " results").c_str());
            break;
        }
    }
}

// The floor: the statement stepped to its end, every column read where SQLite keeps it.
void search_reference(benchmark::State& state, std::string term, std::size_t expected) {
    sqlite3* db = store::database().connection().getHandle();
    const std::string pattern = "%" + ascii_lower(term) + "%";
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, store::SEARCH_SQL, -1, &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 3, store::SEARCH_LIMIT);
        std::size_t rows = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, 1));
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 2));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 3));
            benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, 3));
            ++rows;
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE || rows != expected) {
            state.SkipWithError(("the statement gave " + std::to_string(rows) + " rows").c_str());
            break;
        }
    }
}

// --- processes --------------------------------------------------------------------------------
// Each run starts by removing what the previous run of its side wrote, outside the timed part.
// The store commits durably (SQLite syncs the file at the commit) while zip and unzip leave their
// files to the kernel's write-back: that difference is part of what is measured.

void time_child(benchmark::State& state, const std::vector<std::string>& argv, const fs::path& cwd) {
    const bench::ChildResult r = bench::run_child(argv, cwd);
    if (r.exit_code != 0) {
        state.SkipWithError((argv[0] + " " + argv[1] + " failed with exit code " + std::to_string(r.exit_code)).c_str());
        return;
    }
    state.SetIterationTime(r.seconds);
    state.counters["child_cpu"] = r.cpu_seconds;
}

struct Paths {
    fs::path cli;
    fs::path scratch;
};

void export_ours(benchmark::State& state, const bench::Corpus& c, const Paths& p) {
    const fs::path out = p.scratch / "export-pagewell.zip";
    for (auto _ : state) {
        fs::remove(out);
        time_child(state, {p.cli.string(), "export-zip", c.database.string(), std::to_string(c.export_category_id),
                           out.string(), std::to_string(c.export_notes)},
                   {});
        if (state.error_occurred()) break;
    }
}

void export_reference(benchmark::State& state, const bench::Corpus& c, const Paths& p) {
    const fs::path out = p.scratch / "export-zip.zip";
    for (auto _ : state) {
        fs::remove(out);  // zip would otherwise update the archive that is there
        // Inside the exported folder, so the entry names start below it as ours do.
        time_child(state, {"zip", "-q", "-r", "-6", out.string(), "."}, c.export_folder);
        if (state.error_occurred()) break;
    }
}

void import_ours(benchmark::State& state, const bench::Corpus& c, const Paths& p) {
    const fs::path db = p.scratch / "import.db";
    for (auto _ : state) {
        fs::remove(db);
        fs::remove(p.scratch / "import.db-journal");
        fs::copy_file(c.empty_database, db);  // a store with the root only, made by init_db
        time_child(state, {p.cli.string(), "import", db.string(), c.export_zip.string(), std::to_string(c.export_notes)}, {});
        if (state.error_occurred()) break;
    }
}

void import_reference(benchmark::State& state, const bench::Corpus& c, const Paths& p) {
    const fs::path out = p.scratch / "unzip";
    for (auto _ : state) {
        fs::remove_all(out);
        time_child(state, {"unzip", "-q", c.export_zip.string(), "-d", out.string()}, {});
        if (state.error_occurred()) break;
    }
}

// A run of any program, ours or a reference, timed from spawning to exit.
void time_program(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        time_child(state, argv, {});
        if (state.error_occurred()) break;
    }
}

// --- growth -----------------------------------------------------------------------------------

constexpr int GROWTH_CALLS_PER_RUN = 3;

void convert_page(benchmark::State& state, const std::string& page) {
    for (auto _ : state) {
        const std::string markdown = exchange::html_to_markdown(page);
        benchmark::DoNotOptimize(markdown.data());
    }
}

// The same for a page that may be refused: the refusal is the work then.
void convert_or_refuse_page(benchmark::State& state, const std::string& page) {
    for (auto _ : state) {
        try {
            const std::string markdown = exchange::html_to_markdown(page);
            benchmark::DoNotOptimize(markdown.data());
        } catch (const exchange::PageTooComplexError&) {
        }
    }
}

void render_note(benchmark::State& state, const store::Note& note) {
    for (auto _ : state) {
        const std::string html = exchange::note_html(note, false, true);
        benchmark::DoNotOptimize(html.data());
    }
}

// --- report -----------------------------------------------------------------------------------

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ms(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f ms", seconds * 1000);
    return buf;
}

std::string mb(std::int64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

std::string samples(const std::vector<double>& v) {
    std::string out;
    for (double s : v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%.0f", out.empty() ? "" : " ", s * 1000);
        out += buf;
    }
    return out;
}

// The machine may be shared: the load shows how far the wall-clock times can be trusted.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen + " (" + std::to_string(std::thread::hardware_concurrency()) + " cores)";
}

int usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s [--corpus-dir=DIR] [--rounds=N]\n"
                 "       [--jobs=search,export,import,growth,download,web-page,page-to-markdown,start-up] [--cli=PATH]\n"
                 "       [--plain] [Google Benchmark flags, for --plain]\n",
                 argv0);
    return 64;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](const std::string& flag) -> std::optional<std::string> {
            if (a.rfind(flag + "=", 0) == 0) return a.substr(flag.size() + 1);
            return std::nullopt;
        };
        if (auto v = value("--corpus-dir")) o.cache = *v;
        else if (auto v2 = value("--rounds")) o.rounds = std::max(1, std::stoi(*v2));
        else if (auto v3 = value("--cli")) o.cli = *v3;
        else if (auto v4 = value("--jobs")) {
            o.jobs.clear();
            std::stringstream s(*v4);
            for (std::string job; std::getline(s, job, ',');) o.jobs.insert(job);
        } else if (a == "--plain") o.plain = true;
        else {
            std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    // The jobs timed in this process run under the memory rules the program sets at its start.
    platform::keep_freed_memory_for_reuse();
    benchmark::Initialize(&argc, argv);
    const std::optional<Options> options = parse(argc, argv);
    if (!options) return usage(argv[0]);
    Options o = *options;
    // Absolute, since the reference zip runs inside the exported folder.
    o.cache = fs::absolute(o.cache);

    std::vector<Job> jobs;
    // The growth inputs: made once, kept for the whole run.
    const int quotes = 200;
    const int lists = 80;
    const int cells = 1000;
    // At 5,000 vs 20,000 scripts this row drifted between 3.9 and 6.1 (the smaller page's parse
    // stays in a core's own cache far better). At 20,000 vs 80,000 it keeps to about 4.0, as long
    // as the C library keeps the larger page's freed buffers: given back after each call, they
    // come again as fresh pages and the row reached 5.4-5.6.
    const int scripts = 20000;
    const std::string quotes_n = bench::nested_quotes_page(quotes, 2000);
    const std::string quotes_4n = bench::nested_quotes_page(4 * quotes, 2000);
    const std::string lists_n = bench::nested_lists_page(lists, 20000);
    const std::string lists_4n = bench::nested_lists_page(4 * lists, 20000);
    const std::string scripts_n = bench::sibling_scripts_page(scripts);
    const std::string scripts_4n = bench::sibling_scripts_page(4 * scripts);
    // Tables nested around a long text: the depth and the text both grow four times, so work in
    // the square of the page (the text copied at every level) would grow sixteen times. The depth
    // stays within the import's limit of 1000 levels (a table takes four). Formatting elements
    // keep their depth and only the text grows: for every character of text the parser itself
    // looks through all open elements, so with the depth growing as well this row would time the
    // parser's own square (gumbo alone grows 5.7 times from 200 levels and 100 KB to 800 and 400 KB).
    const int formatting = 300;
    const int tables = 50;
    const int text_bytes = 100000;
    const int root_tags = 20000;
    const std::string formatting_n = bench::nested_formatting_page(formatting, text_bytes);
    const std::string formatting_4n = bench::nested_formatting_page(formatting, 4 * text_bytes);
    const std::string tables_n = bench::nested_tables_page(tables, text_bytes);
    const std::string tables_4n = bench::nested_tables_page(4 * tables, 4 * text_bytes);
    const std::string root_tags_n = bench::repeated_root_tags_page(root_tags);
    const std::string root_tags_4n = bench::repeated_root_tags_page(4 * root_tags);
    const std::vector<bench::PageRow> nested_rows = bench::nested_line_rows();
    const store::Note table_n = bench::wide_table_note(cells);
    const store::Note table_4n = bench::wide_table_note(4 * cells);
    const auto growth_bench = [&](const std::string& name, auto fn, const auto& input) {
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn, &input](benchmark::State& s) { fn(s, input); });
        b->UseRealTime()->Unit(benchmark::kMillisecond);
        if (!o.plain) b->Iterations(GROWTH_CALLS_PER_RUN);
    };
    // One row: the job at 4N beside the same job at N.
    const auto growth_row = [&](const std::string& key, const std::string& label, auto fn, const auto& input_4n,
                                const auto& input_n) {
        growth_bench("growth/" + key + "/4n", fn, input_4n);
        growth_bench("growth/" + key + "/n", fn, input_n);
        jobs.emplace_back("growth", label, "growth/" + key + "/4n", "growth/" + key + "/n", "the same at N", 5.0);
    };
    growth_row("quotes",
               "page to Markdown, " + std::to_string(4 * quotes) + " vs " + std::to_string(quotes) + " nested quotes",
               convert_page, quotes_4n, quotes_n);
    {
        // Every line of a quote carries a prefix per level, so the Markdown itself grows faster
        // than the page: the row is judged against the growth of what it writes.
        const double written = static_cast<double>(exchange::html_to_markdown(quotes_4n).size()) /
                               static_cast<double>(exchange::html_to_markdown(quotes_n).size());
        Job& row = jobs.back();
        row.target = 5.0 * std::max(1.0, written / 4.0);
        char note[96];
        std::snprintf(note, sizeof note, "Markdown written at 4N: %.2f times that at N (target 5 x %.2f / 4)", written,
                      written);
        row.note = note;
    }
    growth_row("formatting",
               "page to Markdown, " + std::to_string(formatting) + " formatting levels, 400 vs 100 KB",
               convert_page, formatting_4n, formatting_n);
    growth_row("tables",
               "page to Markdown, " + std::to_string(4 * tables) + " vs " + std::to_string(tables) +
                   " nested tables",
               convert_page, tables_4n, tables_n);
    growth_row("root-tags",
               "page to Markdown, " + std::to_string(4 * root_tags) + " vs " + std::to_string(root_tags) +
                   " html/body tags",
               convert_or_refuse_page, root_tags_4n, root_tags_n);
    growth_row("lists",
               "page to Markdown, " + std::to_string(4 * lists) + " vs " + std::to_string(lists) + " nested lists",
               convert_page, lists_4n, lists_n);
    growth_row("scripts",
               "page to Markdown, " + std::to_string(4 * scripts) + " vs " + std::to_string(scripts) +
                   " scripts side by side",
               convert_page, scripts_4n, scripts_n);
    growth_row("table",
               "note web page, a row of " + std::to_string(4 * cells) + " vs " + std::to_string(cells) + " cells",
               render_note, table_4n, table_n);
    for (const bench::PageRow& row : nested_rows) {
        growth_row(row.key, row.label, convert_page, row.page, row.reference_page);
        jobs.back().reference_label = row.reference_label;
    }
    for (const bench::TreeShapeRow& row :
         bench::register_tree_shape_rows(o.cache / "tree-shapes", o.jobs.contains("growth"), o.plain, GROWTH_CALLS_PER_RUN)) {
        jobs.emplace_back("growth", row.title, row.ours, row.reference, row.reference_label, row.target);
        jobs.back().note = row.note;
    }

    // The corpus only for the jobs that need it: it takes minutes to make the first time.
    const bool needs_corpus = o.jobs.contains("search") || o.jobs.contains("export") || o.jobs.contains("import") ||
                              o.jobs.contains("start-up");
    std::optional<bench::Corpus> made;
    if (needs_corpus) {
        const auto started = std::chrono::steady_clock::now();
        made = bench::prepare_corpus(bench::CorpusParams{}, o.cache);
        const double prepare_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("Corpus %s (%s in %.1f s)\n", platform::path_to_utf8(made->folder).c_str(),
                    made->reused ? "reused" : "made", prepare_seconds);
        std::printf("  %lld notes, %lld directories up to %lld levels deep, %s of text, %lld names with Unicode\n",
                    static_cast<long long>(made->notes), static_cast<long long>(made->directories),
                    static_cast<long long>(made->max_depth), mb(made->text_bytes).c_str(),
                    static_cast<long long>(made->unicode_names));
        std::printf("  export subtree: %lld notes, %s\n", static_cast<long long>(made->export_notes),
                    mb(made->export_text_bytes).c_str());
    }
    std::printf("  load average at start: %s\n", load_average().c_str());

    Paths paths;
    paths.cli = o.cli.empty() ? platform::executable_dir() / "pagewell_exchange_cli" : o.cli;
    paths.scratch = o.cache / "scratch";
    fs::create_directories(paths.scratch);
    const bench::Corpus corpus = made.value_or(bench::Corpus{});

    const auto process_bench = [&](const std::string& name, auto fn) {
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn, &corpus, &paths](benchmark::State& s) { fn(s, corpus, paths); });
        b->UseManualTime()->Unit(benchmark::kMillisecond);
        if (!o.plain) b->Iterations(1);
    };
    for (const bench::SearchTerm& t : corpus.terms) {
        const auto expected = static_cast<std::size_t>(std::min(t.hits, store::SEARCH_LIMIT));
        const std::string base = "search/" + t.label;
        for (auto* b : {benchmark::RegisterBenchmark((base + "/pagewell").c_str(), search_ours, t.term, expected),
                        benchmark::RegisterBenchmark((base + "/sqlite").c_str(), search_reference, t.term, expected)}) {
            // A search takes a few hundred milliseconds; a run of several in a row evens out the
            // moments when the machine is busy elsewhere.
            b->UseRealTime()->Unit(benchmark::kMillisecond);
            if (!o.plain) b->Iterations(SEARCHES_PER_RUN);
        }
        jobs.emplace_back("search", "search, " + t.label + " term \"" + t.term + "\" (" + std::to_string(t.hits) + " hits)",
                        base + "/pagewell", base + "/sqlite", "same SQL, C API", 1.25);
    }
    process_bench("export/pagewell", export_ours);
    process_bench("export/zip", export_reference);
    jobs.emplace_back("export", "tree export to zip (" + std::to_string(corpus.export_notes) + " notes, " +
                                  mb(corpus.export_text_bytes) + ")",
                    "export/pagewell", "export/zip", "zip -q -r -6", 1.15);
    process_bench("import/pagewell", import_ours);
    process_bench("import/unzip", import_reference);
    jobs.emplace_back("import", "import of a zip (" + std::to_string(corpus.export_notes) + " note files)",
                    "import/pagewell", "import/unzip", "unzip -q", 1.25);

    const auto program_bench = [&](const std::string& name, std::vector<std::string> argv) {
        auto* b = benchmark::RegisterBenchmark(name.c_str(), [argv](benchmark::State& s) { time_program(s, argv); });
        b->UseManualTime()->Unit(benchmark::kMillisecond);
        if (!o.plain) b->Iterations(1);
    };
    const fs::path programs = platform::executable_dir();
    constexpr std::size_t PAGE_BYTES = 1'000'000;
    if (o.jobs.contains("web-page") || o.jobs.contains("page-to-markdown")) {
        const std::uint64_t seed = bench::CorpusParams{}.seed;
        std::ofstream(paths.scratch / "note.md", std::ios::binary) << bench::markdown_note(seed, PAGE_BYTES);
        std::ofstream(paths.scratch / "page.html", std::ios::binary) << bench::web_page(seed, PAGE_BYTES);
    }
    const std::string note_md = (paths.scratch / "note.md").string();
    const std::string page_html = (paths.scratch / "page.html").string();
    program_bench("web-page/pagewell", {(programs / "pagewell_page_cli").string(), "web-page", note_md});
    program_bench("web-page/cmark-gfm", {"cmark-gfm", "-e", "table", "-e", "strikethrough", "--unsafe", note_md});
    jobs.emplace_back("web-page", "Markdown note to its web page (1 MB)", "web-page/pagewell", "web-page/cmark-gfm",
                      "cmark-gfm program", 1.5);
    program_bench("page-to-markdown/pagewell", {(programs / "pagewell_page_cli").string(), "to-markdown", page_html});
    program_bench("page-to-markdown/gumbo", {(programs / "pagewell_gumbo_parse").string(), page_html});
    jobs.emplace_back("page-to-markdown", "web page to Markdown (1 MB)", "page-to-markdown/pagewell",
                      "page-to-markdown/gumbo", "gumbo's parse alone", 2.0);

    // The start-up jobs need the display and the program folders before any run; a failure to
    // set them up is reported in their rows.
    std::optional<bench::StartupSetup> startup;
    std::string startup_error;
    if (o.jobs.contains("start-up")) {
        try {
            startup = bench::prepare_startup(corpus, programs, paths.scratch);
        } catch (const std::exception& e) {
            startup_error = e.what();
        }
    }
    const bench::StartupPrograms start = startup ? startup->programs : bench::StartupPrograms{};
    program_bench("start-up/empty", start.with_empty_store());
    program_bench("start-up/bare-frame", start.bare());
    jobs.emplace_back("start-up", "start-up, empty store", "start-up/empty", "start-up/bare-frame",
                      "bare wxWidgets frame", 1.5);
    jobs.back().error = startup_error;
    program_bench("start-up/corpus", start.with_corpus());
    program_bench("start-up/empty-again", start.with_empty_store());
    jobs.emplace_back("start-up", "start-up, " + std::to_string(corpus.notes) + " notes", "start-up/corpus",
                      "start-up/empty-again", "the same, empty store", 1.2);
    jobs.back().error = startup_error;

    std::unique_ptr<bench::DownloadBench> downloads;
    if (o.jobs.contains("download")) {
        downloads = std::make_unique<bench::DownloadBench>(o.cache / "download",
                                                           platform::executable_dir() / "pagewell_download_cli", o.plain);
        std::printf("  download source: %s\n", downloads->description().c_str());
        for (const bench::DownloadRow& row : downloads->rows()) {
            jobs.emplace_back("download", row.title, row.ours, row.reference, row.reference_label, row.target);
            jobs.back().bytes = row.bytes;
        }
    }

    if (o.plain) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    std::printf("  each job: one warm-up pair discarded, then %d rounds of ours and the reference alternately%s;\n"
                "  a search run is %d searches in a row, a growth run %d calls (their mean)\n",
                o.rounds, o.rounds < 5 ? " (fewer than 5: a quick look, not a result)" : "", SEARCHES_PER_RUN,
                GROWTH_CALLS_PER_RUN);
    std::printf("  times and ratio: medians of wall-clock time, judged against the target; cpu ratio: medians of\n"
                "  CPU time (the child's for a program, the thread's for search and growth), less swayed by a loaded\n"
                "  machine; download rows: ratio is ours over the reference's throughput (higher is better)\n\n");
    for (Job& job : jobs) {
        if (!o.jobs.contains(job.group) || !job.error.empty()) continue;
        // One warm-up pair, then the rounds; the order flips every round (AB BA AB ...), so
        // neither side always runs right after the other.
        std::vector<double> warm_seconds, warm_cpu;
        if (!run_once(job.ours, warm_seconds, warm_cpu, job.error) ||
            !run_once(job.reference, warm_seconds, warm_cpu, job.error))
            continue;
        for (int round = 0; round < o.rounds; ++round) {
            const bool ours_first = round % 2 == 0;
            const bool ok = ours_first ? run_once(job.ours, job.ours_seconds, job.ours_cpu, job.error) &&
                                             run_once(job.reference, job.reference_seconds, job.reference_cpu, job.error)
                                       : run_once(job.reference, job.reference_seconds, job.reference_cpu, job.error) &&
                                             run_once(job.ours, job.ours_seconds, job.ours_cpu, job.error);
            if (!ok) break;
        }
        if (job.group == "export" && job.error.empty()) {
            std::error_code ec1, ec2;
            const auto ours = fs::file_size(paths.scratch / "export-pagewell.zip", ec1);
            const auto ref = fs::file_size(paths.scratch / "export-zip.zip", ec2);
            if (!ec1 && !ec2)
                job.note = "archives: ours " + mb(static_cast<std::int64_t>(ours)) + ", zip's " +
                           mb(static_cast<std::int64_t>(ref));
        }
    }

    // The load while the jobs ran, beside the table it colours.
    std::printf("load average now: %s\n", load_average().c_str());
    std::printf("%-50s %12s %12s %7s %8s %9s  %s\n", "job", "pagewell", "reference", "ratio", "target", "cpu ratio",
                "reference is");
    bool all_met = true;
    for (const Job& job : jobs) {
        if (!o.jobs.contains(job.group)) continue;
        if (!job.error.empty()) {
            std::printf("%-50s %s\n", job.title.c_str(), job.error.c_str());
            all_met = false;
            continue;
        }
        const double ours = median(job.ours_seconds);
        const double ref = median(job.reference_seconds);
        const bool throughput = job.bytes > 0;
        const double ratio = throughput ? ref / ours : ours / ref;
        const bool met = throughput ? ratio >= job.target : ratio <= job.target;
        all_met = all_met && met;
        char target[16];
        std::snprintf(target, sizeof target, "%s %.2f", throughput ? ">=" : "<=", job.target);
        const double cpu_ratio = median(job.ours_cpu) / median(job.reference_cpu);
        std::printf("%-50s %12s %12s %7.2f %8s %9.2f  %s%s\n", job.title.c_str(), ms(ours).c_str(), ms(ref).c_str(),
                    ratio, target, cpu_ratio, job.reference_label.c_str(), met ? "" : "   MISSED");
    }
    std::printf("\nevery run, ms (pagewell | reference):\n");
    for (const Job& job : jobs) {
        if (!o.jobs.contains(job.group) || !job.error.empty()) continue;
        std::printf("  %-48s %s | %s\n", job.title.c_str(), samples(job.ours_seconds).c_str(),
                    samples(job.reference_seconds).c_str());
        if (!job.note.empty()) std::printf("  %-48s %s\n", "", job.note.c_str());
        if (job.bytes > 0)
            std::printf("  %-48s throughput (medians): ours %.0f MB/s, reference %.0f MB/s\n", "",
                        static_cast<double>(job.bytes) / 1e6 / median(job.ours_seconds),
                        static_cast<double>(job.bytes) / 1e6 / median(job.reference_seconds));
    }
    benchmark::Shutdown();
    return all_met ? 0 : 1;
}
