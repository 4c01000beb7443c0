#pragma once

// The start-up job: the notes program from its start to its main window shown and idle, timed as a
// process under a private Xvfb display. Three programs take part: the start-up probe over a program
// folder holding the whole corpus, the same probe over a folder holding an empty store (so the
// difference is the cost of the notes), and a bare wxWidgets frame (the toolkit's floor).

#include "corpus.h"
#include "xvfb_display.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pagewell::bench {

struct StartupPrograms {
    std::filesystem::path probe;       // pagewell_startup_probe
    std::filesystem::path bare_frame;  // pagewell_bare_frame
    std::filesystem::path corpus_folder;  // a program folder whose store is the corpus
    std::filesystem::path empty_folder;   // a program folder whose store holds the root only

    std::vector<std::string> with_corpus() const { return {probe.string(), corpus_folder.string()}; }
    std::vector<std::string> with_empty_store() const { return {probe.string(), empty_folder.string()}; }
    std::vector<std::string> bare() const { return {bare_frame.string()}; }
};

// Keep it alive while the job runs: it owns the display.
struct StartupSetup {
    std::unique_ptr<XvfbDisplay> display;
    StartupPrograms programs;
};

// Starts the display (the environment of this process then names it, for every child), lays out
// both program folders under `scratch` with fresh copies of the corpus's stores, and runs the probe
// once over each, checking what its window shows (the root's notes listed, every directory in the
// tree). Throws, with the probe's own error output, when a check fails. `programs_dir` holds the
// probe and the bare frame program.
StartupSetup prepare_startup(const Corpus& corpus, const std::filesystem::path& programs_dir,
                             const std::filesystem::path& scratch);

}  // namespace pagewell::bench
