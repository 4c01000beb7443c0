// The export and import as small command-line programs, so that the benchmarks time them exactly
// as they time zip and unzip: a process that starts, does the job and exits.
//
//   pagewell_exchange_cli export-zip DATABASE CATEGORY_ID ZIP [EXPECTED_NOTES]
//   pagewell_exchange_cli import DATABASE SOURCE [EXPECTED_NOTES]
//
// With EXPECTED_NOTES a different note count is an error (exit 2): a benchmark must not time a
// job that did something else.

#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/store_tree.h"
#include "platform/platform.h"
#include "store/schema.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace {

int check_count(std::int64_t made, int argc, char** argv, int index) {
    if (argc > index && std::stoll(argv[index]) != made) {
        std::fprintf(stderr, "pagewell_exchange_cli: %lld notes, expected %s\n", static_cast<long long>(made),
                     argv[index]);
        return 2;
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: pagewell_exchange_cli export-zip DATABASE CATEGORY_ID ZIP [EXPECTED_NOTES]\n"
                 "       pagewell_exchange_cli import DATABASE SOURCE [EXPECTED_NOTES]\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pagewell;
    if (argc < 2) return usage();
    const std::string command = argv[1];
    try {
        if (command == "export-zip" && argc >= 5) {
            store::init_db(platform::path_from_utf8(argv[2]));
            const std::size_t count =
                exchange::export_to_zip(exchange::store_directory_tree(), std::stoll(argv[3]), platform::path_from_utf8(argv[4]));
            return check_count(static_cast<std::int64_t>(count), argc, argv, 5);
        }
        if (command == "import" && argc >= 4) {
            store::init_db(platform::path_from_utf8(argv[2]));
            const exchange::ImportResult result = exchange::import_notes(platform::path_from_utf8(argv[3]), store::ROOT_CATEGORY_ID);
            return check_count(result.count, argc, argv, 4);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pagewell_exchange_cli: %s\n", e.what());
        return 1;
    }
    return usage();
}
