/*
 * Fills a note database from one seeded random sequence, checks it by SQL, exports one subtree as
 * a folder and a zip, and caches the result. Directories and notes are planned in memory first, so
 * group sizes and planted terms are settled before any note text exists. The order of random draws
 * is part of the output: an added or moved draw changes what comes after it. A manifest carries
 * counts and names to later runs, and a marker file written last tells a finished folder from an
 * unfinished one.
 */
#include "corpus.h"
#include "random_text.h"

#include "exchange/export.h"
#include "exchange/store_tree.h"
#include "platform/platform.h"
#include "store/database.h"
#include "store/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

namespace fs = std::filesystem;

namespace pagewell::bench {

namespace {

// Bump when the generator's output changes for the same parameters, so old caches are not reused.
constexpr int GENERATOR_VERSION = 1;

// 64-bit FNV-1a. The bytes are read as unsigned, since a negative char would be sign-extended and
// change the upper bits too. The result names the cache folder, so a change here leaves existing
// caches unused.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string hex(std::uint64_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 0xF];
    return out;
}

// Changes A-Z only, whatever the locale; UTF-8 bytes above 0x7F pass through, as in SQLite's
// built-in lower().
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ascii_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Cuts at a character boundary at or before `size` bytes.
void cut_utf8(std::string& s, std::size_t size) {
    // Past this return s[size] exists and is the first byte to go. While it is a continuation
    // byte, the cut would split a character, so it moves left. For "aé" (three bytes) cut at 2,
    // s[2] is the second byte of é, the cut moves to 1 and "a" remains.
    if (s.size() <= size) return;
    while (size > 0 && (static_cast<unsigned char>(s[size]) & 0xC0) == 0x80) --size;
    s.resize(size);
}

// Prose: paragraphs of sentences, some lines short, cut to the planned length.
std::string make_text(Rng& rng, Words& words, std::size_t length, bool unicode_text) {
    std::string out;
    out.reserve(length + 128);
    // A length of 0 gives an empty text. Otherwise the last sentence may run past the plan and is
    // trimmed below, to at most three bytes less than planned.
    while (out.size() < length) {
        const int sentences = 1 + static_cast<int>(rng.below(6));
        for (int s = 0; s < sentences && out.size() < length; ++s) {
            const int count = 3 + static_cast<int>(rng.below(15));
            for (int w = 0; w < count; ++w) {
                const std::string& word = words.word(unicode_text);
                out += w == 0 ? capitalized(word) : word;
                if (w + 1 < count) out += rng.percent(8) ? ", " : " ";
            }
            out += rng.percent(10) ? "?" : ".";
            out += rng.percent(15) ? "\n" : " ";
        }
        out += rng.percent(70) ? "\n\n" : "\n";
    }
    cut_utf8(out, length);
    return out;
}

// Checklist items in the store's one form, whole items only.
std::string make_checklist(Rng& rng, Words& words, std::size_t length, bool unicode_text) {
    std::string out;
    // The floor of 1 gives even a note planned with length 0 one item. Items are not cut, so the
    // text can end longer than planned.
    while (out.size() < std::max<std::size_t>(length, 1)) {
        if (!out.empty()) out += '\n';
        out += rng.percent(30) ? "- [x] " : "- [ ] ";
        const int count = 1 + static_cast<int>(rng.below(6));
        for (int w = 0; w < count; ++w) {
            if (w > 0) out += ' ';
            const std::string& word = words.word(unicode_text);
            out += w == 0 ? capitalized(word) : word;
        }
    }
    return out;
}

std::string make_name(Rng& rng, Words& words, bool unicode_name, int max_words) {
    std::string name;
    const int count = 1 + static_cast<int>(rng.below(static_cast<std::uint64_t>(max_words)));
    // -1 matches no position, so a plain name takes all its words from words.common().
    const int unicode_at = unicode_name ? static_cast<int>(rng.below(static_cast<std::uint64_t>(count))) : -1;
    for (int w = 0; w < count; ++w) {
        if (w > 0) name += ' ';
        const std::string word = w == unicode_at ? words.unicode() : words.common();
        name += w == 0 ? capitalized(word) : word;
    }
    // A few names that a file name must escape.
    if (rng.percent(1)) name += rng.percent(50) ? " 2021/03" : ": draft";
    return name;
}

// Unique among one parent's children as the store's unique index sees names (A-Z lowered).
class NameBook {
public:
    std::string claim(std::int64_t parent, std::string name) {
        auto& used = used_[parent];
        std::string candidate = name;
        // insert() both tests and reserves the lowered name. If "Draft" is taken, "draft" becomes
        // "draft 2", then "draft 3".
        for (int n = 2; !used.insert(ascii_lower(candidate)).second; ++n) candidate = name + " " + std::to_string(n);
        return candidate;
    }

private:
    // Keyed by parent id. The generator uses one book for directories and notes, so the two never
    // share a name under one parent either.
    std::map<std::int64_t, std::unordered_set<std::string>> used_;
};

// Lengths with a log-normal spread (many short notes, a long tail), scaled to the planned total.
std::vector<std::size_t> note_lengths(Rng& rng, std::size_t count, std::int64_t total, std::size_t cap) {
    std::vector<double> raw(count);
    for (double& r : raw) r = rng.percent(1) ? 0.0 : std::exp(1.1 * rng.normal());
    const double sum = std::accumulate(raw.begin(), raw.end(), 0.0);
    std::vector<std::size_t> lengths(count);
    // Each note gets its share by weight: weights 1 and 3 with a total of 400 give 100 and 300.
    // What the cap cuts off is not handed to other notes, so the sum can fall short of the total.
    for (std::size_t i = 0; i < count; ++i)
        lengths[i] = std::min(cap, static_cast<std::size_t>(std::llround(raw[i] * static_cast<double>(total) / sum)));
    return lengths;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    // Counts days from 0000-03-01, so a leap day is the last day of its year, and splits them into
    // 400-year eras of 146097 days. Day 0 becomes 719468: era 4, day 135080 of the era, year 369
    // of the era, day 306 of that year, month index 10. That gives day 1, month 1 and year 369 +
    // 1600 + 1 = 1970.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Expects seconds at or after 1970, since a negative value would leave a negative remainder.
// 1420070400 is day 16436 with remainder 0 and gives "2015-01-01 00:00:00".
std::string stored_time(std::int64_t seconds) {
    int y = 0, m = 0, d = 0;
    civil_from_days(seconds / 86400, y, m, d);
    const std::int64_t s = seconds % 86400;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
}

struct Dir {
    std::int64_t id = 0;
    std::int64_t parent = 0;
    int depth = 0;
    std::string name;
};

// What is decided about a note before its text is made. The position in the plan list fixes the
// row id: plans[0] becomes note 1.
struct NotePlan {
    std::int64_t parent = 0;
    std::size_t length = 0;
    bool checklist = false;
    bool unicode_text = false;
    bool unicode_name = false;
    // The term planted in the name or in the content, if any.
    const std::string* term = nullptr;
    // Read only when term is set. term points into the caller's CorpusParams, which must outlive
    // the plan.
    bool term_in_name = false;
};

// Owns one prepared statement and finalizes it once, which is why copying is off. A failed prepare
// leaves stmt_ null, so the throwing constructor has nothing to free.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() { return stmt_; }
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so v must stay alive and
    // unchanged until the statement has been stepped. Parameter numbers start at 1.
    void text(int i, const std::string& v) { sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC); }
    void run() {
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            throw std::runtime_error(std::string("insert: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
        // SQLite refuses new bindings on a stepped statement until it is reset. Clearing then
        // drops the pointers into the caller's strings.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Counts notes, not occurrences: a term in both name and content counts once. The match is by
// substring, so a generated word that happens to contain the term would raise the count and make
// prepare_corpus throw.
std::int64_t count_hits(sqlite3* db, const std::string& term) {
    Statement st(db,
                 "SELECT count(*) FROM note WHERE lower(name) LIKE ? ESCAPE '\\' "
                 "OR lower(coalesce(content, '')) LIKE ? ESCAPE '\\'");
    std::string pattern = "%";
    pattern += ascii_lower(term);
    pattern += '%';
    st.text(1, pattern);
    st.text(2, pattern);
    if (sqlite3_step(st.get()) != SQLITE_ROW) throw std::runtime_error("count: no row");
    return sqlite3_column_int64(st.get(), 0);
}

// param is bound only when the SQL has a placeholder. sum() over no rows gives NULL, which is read
// here as 0.
std::int64_t scalar(sqlite3* db, const char* sql, std::int64_t param = 0) {
    Statement st(db, sql);
    if (sqlite3_bind_parameter_count(st.get()) > 0) sqlite3_bind_int64(st.get(), 1, param);
    if (sqlite3_step(st.get()) != SQLITE_ROW) throw std::runtime_error("scalar: no row");
    return sqlite3_column_int64(st.get(), 0);
}

// Collects directory ?1 and everything below it. UNION ALL does not drop repeats, so the recursion
// relies on the parent links having no cycle. The trailing space lets callers append their SELECT.
constexpr const char* SUBTREE =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT c.id FROM category c JOIN sub ON c.parent_id = sub.id) ";

struct Generated {
    std::int64_t export_category_id = 0;
    std::int64_t unicode_names = 0;
    std::int64_t max_depth = 0;
};

// Plans the directories, then the notes, then the terms, and inserts last. It relies on the root
// being row 1 and on directory ids from 2 being free.
Generated generate(const CorpusParams& p, sqlite3* db) {
    Rng rng(p.seed);
    Words words(rng);
    NameBook names;
    Generated out;

    // Directories: the export subtree first (its top directly below the root), then the rest.
    // Each new directory hangs below a random earlier one of its group that still has room below.
    std::vector<Dir> dirs;
    std::int64_t next_id = 2;
    // open is taken by value, so each call grows its own list of possible parents; it must start
    // with an entry. members collects the group's ids for placing the notes, and depth is shared
    // by both calls.
    const auto add_dirs = [&](int count, std::vector<std::int64_t> open, std::vector<std::int64_t>& members,
                              std::map<std::int64_t, int>& depth) {
        for (int i = 0; i < count; ++i) {
            const std::int64_t parent = open[rng.below(open.size())];
            Dir d;
            d.id = next_id++;
            d.parent = parent;
            d.depth = depth[parent] + 1;
            const bool unicode_name = rng.percent(p.unicode_percent);
            out.unicode_names += unicode_name;
            d.name = names.claim(parent, make_name(rng, words, unicode_name, 3));
            depth[d.id] = d.depth;
            out.max_depth = std::max<std::int64_t>(out.max_depth, d.depth);
            members.push_back(d.id);
            // With max_depth 6, a directory at depth 5 can still get children, but one at depth 6
            // is never offered as a parent.
            if (d.depth < p.max_depth) open.push_back(d.id);
            dirs.push_back(std::move(d));
        }
    };
    std::map<std::int64_t, int> depth{{1, 0}};
    Dir archive{next_id++, 1, 1, names.claim(1, "Archive")};
    out.export_category_id = archive.id;
    depth[archive.id] = 1;
    dirs.push_back(archive);
    std::vector<std::int64_t> export_dirs{archive.id};
    // The top directory is already in the group, hence one fewer: with the defaults, 1 + 199 here
    // and 1800 in the call below make 2000.
    add_dirs(p.export_directories - 1, {archive.id}, export_dirs, depth);
    // This group starts from the root and never sees an id of the first, so nothing else lands in
    // the export subtree. Notes can also lie directly in the root.
    std::vector<std::int64_t> other_dirs{1};
    add_dirs(p.directories - p.export_directories, {1}, other_dirs, depth);

    // Notes: which ones belong to the export subtree is shuffled, so ids interleave as they would
    // in a collection that grew over years.
    std::vector<NotePlan> plans(static_cast<std::size_t>(p.notes));
    std::vector<std::size_t> order(plans.size());
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
    const auto export_count = static_cast<std::size_t>(p.export_notes);
    // Each group is scaled to its own total. The difference of counts below is unsigned, so notes
    // must not be less than export_notes.
    const auto export_lengths = note_lengths(rng, export_count, p.export_text_bytes, 400'000);
    const auto other_lengths = note_lengths(rng, plans.size() - export_count, p.text_bytes - p.export_text_bytes, 400'000);
    // k is the place in the shuffled order, order[k] the note. With 10000 export notes, k = 9999
    // is the last of them and k = 10000 takes other_lengths[0].
    for (std::size_t k = 0; k < order.size(); ++k) {
        NotePlan& plan = plans[order[k]];
        const bool in_export = k < export_count;
        const auto& group = in_export ? export_dirs : other_dirs;
        plan.parent = group[rng.below(group.size())];
        plan.length = in_export ? export_lengths[k] : other_lengths[k - export_count];
        plan.checklist = rng.percent(p.checklist_percent);
        plan.unicode_text = rng.percent(p.unicode_percent);
        plan.unicode_name = rng.percent(p.unicode_percent);
    }

    // Search terms, each in an exact number of distinct text notes: mostly in the content, some
    // only in the name (the preview then falls back to the name).
    std::vector<std::size_t> text_notes;
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (!plans[i].checklist) text_notes.push_back(i);
    for (std::size_t i = text_notes.size(); i > 1; --i) std::swap(text_notes[i - 1], text_notes[rng.below(i)]);
    if (static_cast<std::size_t>(p.rare_hits + p.common_hits) > text_notes.size())
        throw std::runtime_error("more planted hits than text notes");
    // Both loops move this one cursor through the shuffled list, so no note gets two terms. By
    // default 25 / 5 = 5 rare and 20000 / 100 = 200 common terms go into names, the rest into
    // contents.
    std::size_t next = 0;
    for (int i = 0; i < p.rare_hits; ++i) {
        NotePlan& plan = plans[text_notes[next++]];
        plan.term = &p.rare_term;
        plan.term_in_name = i < p.rare_hits / 5;
    }
    for (int i = 0; i < p.common_hits; ++i) {
        NotePlan& plan = plans[text_notes[next++]];
        plan.term = &p.common_term;
        plan.term_in_name = i < p.common_hits / 100;
    }

    Statement insert_dir(db, R"(INSERT INTO "category" ("id", "name", "parent_id") VALUES (?, ?, ?))");
    // A parent is always earlier in the list than its children, so its row exists when a child
    // refers to it.
    for (const Dir& d : dirs) {
        sqlite3_bind_int64(insert_dir.get(), 1, d.id);
        insert_dir.text(2, d.name);
        sqlite3_bind_int64(insert_dir.get(), 3, d.parent);
        insert_dir.run();
    }

    Statement insert_note(db,
                          R"(INSERT INTO "note" ("id", "content", "name", "parent_id", "created_at", "modified_at", "kind")
                             VALUES (?, ?, ?, ?, ?, ?, ?))");
    const std::int64_t epoch_2015 = 1420070400;
    std::int64_t id = 1;
    for (NotePlan& plan : plans) {
        std::string content = plan.checklist ? make_checklist(rng, words, plan.length, plan.unicode_text)
                                             : make_text(rng, words, plan.length, plan.unicode_text);
        std::string name = make_name(rng, words, plan.unicode_name, 5);
        out.unicode_names += plan.unicode_name;
        if (plan.term != nullptr) {
            // The casing varies, so a search finds the planned number only if it ignores case.
            const std::uint64_t casing = rng.below(3);
            const std::string term = casing == 0   ? *plan.term
                                     : casing == 1 ? capitalized(*plan.term)
                                                   : ascii_upper(*plan.term);
            if (plan.term_in_name) {
                name += " " + term;
            } else {
                // At a word boundary somewhere in the text.
                std::size_t at = content.empty() ? 0 : rng.below(content.size());
                while (at > 0 && content[at - 1] != ' ' && content[at - 1] != '\n') --at;
                // The loop above has moved back to the start of a word, so neither a word nor a
                // multi-byte character is split: in "Red fox", 5 becomes 4 and the text reads "Red
                // quokka fox".
                content.insert(at, term + " ");
            }
        }
        // Claimed after the term is added, because the name must be unique in its final form.
        name = names.claim(plan.parent, name);
        const std::int64_t created = epoch_2015 + static_cast<std::int64_t>(rng.below(10LL * 365 * 86400));
        const std::int64_t modified = created + static_cast<std::int64_t>(rng.below(2LL * 365 * 86400));
        const std::string created_text = stored_time(created);
        const std::string modified_text = stored_time(modified);

        sqlite3_bind_int64(insert_note.get(), 1, id++);
        insert_note.text(2, content);
        insert_note.text(3, name);
        sqlite3_bind_int64(insert_note.get(), 4, plan.parent);
        insert_note.text(5, created_text);
        insert_note.text(6, modified_text);
        if (plan.checklist)
            sqlite3_bind_text(insert_note.get(), 7, "checklist", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(insert_note.get(), 7);
        insert_note.run();
    }
    return out;
}

// Labels and terms must hold no white space, since read_manifest takes them with >>. Only the
// export folder's last name is stored, because the folder above it is renamed later.
void write_manifest(const fs::path& path, const Corpus& c) {
    std::ofstream out(path, std::ios::binary);
    out << "export_category_id " << c.export_category_id << "\n"
        << "export_folder " << platform::path_to_utf8(c.export_folder.filename()) << "\n"
        << "notes " << c.notes << "\n"
        << "directories " << c.directories << "\n"
        << "text_bytes " << c.text_bytes << "\n"
        << "export_notes " << c.export_notes << "\n"
        << "export_text_bytes " << c.export_text_bytes << "\n"
        << "unicode_names " << c.unicode_names << "\n"
        << "max_depth " << c.max_depth << "\n";
    for (const SearchTerm& t : c.terms) out << "term " << t.label << " " << t.term << " " << t.hits << "\n";
    if (!out.flush()) throw std::runtime_error("could not write " + platform::path_to_utf8(path));
}

// fill_paths must have set c.folder before, as the export folder's path is built from it.
void read_manifest(const fs::path& path, Corpus& c) {
    std::ifstream in(path, std::ios::binary);
    std::string key;
    while (in >> key) {
        if (key == "export_category_id") in >> c.export_category_id;
        else if (key == "export_folder") {
            std::string rest;
            // Takes the rest of the line, as a folder name may hold spaces.
            std::getline(in >> std::ws, rest);
            c.export_folder = c.folder / "export-folder" / platform::path_from_utf8(rest);
        } else if (key == "notes") in >> c.notes;
        else if (key == "directories") in >> c.directories;
        else if (key == "text_bytes") in >> c.text_bytes;
        else if (key == "export_notes") in >> c.export_notes;
        else if (key == "export_text_bytes") in >> c.export_text_bytes;
        else if (key == "unicode_names") in >> c.unicode_names;
        else if (key == "max_depth") in >> c.max_depth;
        else if (key == "term") {
            SearchTerm t;
            in >> t.label >> t.term >> t.hits;
            c.terms.push_back(t);
        }
    }
}

void fill_paths(Corpus& c, const fs::path& folder) {
    c.folder = folder;
    c.database = folder / "notes.db";
    c.empty_database = folder / "empty.db";
    c.export_zip = folder / "archive.zip";
}

}  // namespace

std::string CorpusParams::key_text() const {
    std::ostringstream s;
    s << "generator=" << GENERATOR_VERSION << " schema=" << store::LATEST_SCHEMA_VERSION << " seed=" << seed
      << " notes=" << notes << " directories=" << directories << " max_depth=" << max_depth
      << " text_bytes=" << text_bytes << " export_directories=" << export_directories
      << " export_notes=" << export_notes << " export_text_bytes=" << export_text_bytes
      << " unicode_percent=" << unicode_percent << " checklist_percent=" << checklist_percent
      << " rare=" << rare_term << ":" << rare_hits << " common=" << common_term << ":" << common_hits
      << " missing=" << missing_term;
    return s.str();
}

Corpus prepare_corpus(const CorpusParams& params, const fs::path& cache_root) {
    const fs::path folder = cache_root / ("corpus-" + hex(fnv1a(params.key_text())));
    Corpus corpus;
    // The marker is written after the rename, so its presence means the folder is whole.
    if (fs::exists(folder / "COMPLETE")) {
        fill_paths(corpus, folder);
        read_manifest(folder / "manifest.txt", corpus);
        corpus.reused = true;
        store::init_db(corpus.database);
        return corpus;
    }

    // Made in a side folder and renamed when whole, so an interrupted run leaves no half corpus
    // that a later run could take for a finished one.
    const fs::path partial = cache_root / ("corpus-" + hex(fnv1a(params.key_text())) + ".partial");
    fs::remove_all(partial);
    fs::create_directories(partial);
    fill_paths(corpus, partial);

    // The full corpus comes second because store::database() below must refer to it, not to the
    // empty one.
    store::init_db(corpus.empty_database);
    store::init_db(corpus.database);
    sqlite3* db = store::database().connection().getHandle();
    Generated generated;
    store::database().atomic([&] { generated = generate(params, db); });

    corpus.export_category_id = generated.export_category_id;
    corpus.unicode_names = generated.unicode_names;
    corpus.max_depth = generated.max_depth;
    corpus.notes = scalar(db, "SELECT count(*) FROM note");
    corpus.directories = scalar(db, "SELECT count(*) FROM category WHERE parent_id IS NOT NULL");
    // length() counts characters in text; the cast to BLOB makes it count bytes.
    corpus.text_bytes = scalar(db, "SELECT sum(length(CAST(content AS BLOB))) FROM note");
    corpus.export_notes = scalar(
        db, (std::string(SUBTREE) + "SELECT count(*) FROM note WHERE parent_id IN (SELECT id FROM sub)").c_str(),
        corpus.export_category_id);
    corpus.export_text_bytes = scalar(db,
                                      (std::string(SUBTREE) +
                                       "SELECT sum(length(CAST(content AS BLOB))) FROM note WHERE parent_id IN (SELECT id FROM sub)")
                                          .c_str(),
                                      corpus.export_category_id);
    corpus.terms = {{"rare", params.rare_term, params.rare_hits},
                    {"common", params.common_term, params.common_hits},
                    {"missing", params.missing_term, 0}};
    // This also checks that the missing term is absent, with a planned count of 0.
    for (const SearchTerm& t : corpus.terms) {
        const std::int64_t found = count_hits(db, t.term);
        if (found != t.hits)
            throw std::runtime_error("the corpus holds the term \"" + t.term + "\" in " + std::to_string(found) +
                                     " notes, planned " + std::to_string(t.hits));
    }

    // The export job's reference zips this folder; the import jobs read this archive.
    fs::create_directories(partial / "export-folder");
    const exchange::FolderExport exported =
        exchange::export_to_folder(exchange::store_directory_tree(), corpus.export_category_id, partial / "export-folder");
    exchange::export_to_zip(exchange::store_directory_tree(), corpus.export_category_id, corpus.export_zip);
    corpus.export_folder = exported.folder;
    write_manifest(partial / "manifest.txt", corpus);

    // Closed first, so this connection is not open on the file while its folder moves.
    store::database().close();
    // Clears a folder left without a marker, since a rename onto a directory with files in it
    // fails.
    fs::remove_all(folder);
    fs::rename(partial, folder);
    std::ofstream(folder / "COMPLETE") << params.key_text() << "\n";

    // Read back from the manifest so that the paths point into the renamed folder. reused stays
    // false, as this run made the corpus.
    Corpus done;
    fill_paths(done, folder);
    read_manifest(folder / "manifest.txt", done);
    store::init_db(done.database);
    return done;
}

}  // namespace pagewell::bench
