#include "exchange/markdown_lines.h"

#include "exchange/html_tree.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pagewell::exchange::lines {
namespace {

// A note made from a web page holds at most what a note file may: quotes and lists repeat their
// prefixes on every line, and tables pad every row to the widest, so a small page could
// otherwise make a text many times its size.
constexpr std::size_t MAX_MARKDOWN_BYTES = 64u * 1024 * 1024;

bool is_blank(std::string_view text) { return std::all_of(text.begin(), text.end(), is_html_space); }

// Writes a Doc out in one pass. A prefix is written when its line turns out not to be empty
// (or, at the line's end, in its form for an empty line): prefixes wait at the start of a line
// until then, outer ones before inner ones.
class DocWriter {
public:
    // Written twice: first only counted, so that the text takes its exact room at once. Grown as
    // it is written, it would for a while hold its old copy beside its new one, up to three times
    // its size, and a page refused for its size would have taken the room before it was refused.
    std::string write(const Doc& root) {
        pass(root);
        out_.reserve(size_);
        size_ = 0;
        scopes_.clear();
        lines_.clear();
        cells_ = 0;
        pending_ = 0;
        writing_ = true;
        pass(root);
        return std::move(out_);
    }

private:
    void pass(const Doc& root) {
        struct Step {
            const Doc* doc;
            std::size_t next;
        };
        std::vector<Step> steps{{&root, 0}};
        enter(root);
        while (!steps.empty()) {
            Step& step = steps.back();
            const Doc& doc = *step.doc;
            if (doc.kind == Doc::Kind::Text || doc.kind == Doc::Kind::Inline || step.next >= doc.parts.size()) {
                if (doc.kind == Doc::Kind::Text) text(doc.text);
                if (doc.kind == Doc::Kind::Inline) {
                    doc.inline_text->for_each_piece([this](std::string_view piece) { text(piece); });
                }
                leave(doc);
                steps.pop_back();
                continue;
            }
            const Doc& part = *doc.parts[step.next++];
            enter(part);
            steps.push_back({&part, 0});
        }
    }

    struct Scope {
        const LinePrefix* prefix;
        bool first_line = true;
    };

    // A line being written (a heading's, a term's, a table cell's): what it holds is written as on
    // its own (prefixes of its own lines, none from around it), then made one line as it goes out.
    struct Line {
        std::vector<Scope> scopes;  // those of the writer around it, back when it ends
        std::size_t pending;
        bool cell;
        bool started = false;  // something other than white space went out
        bool space = false;    // white space since, not written yet
    };

    void enter(const Doc& doc) {
        if (doc.kind == Doc::Kind::Prefixed) scopes_.push_back({doc.prefix.get()});
        if (doc.kind == Doc::Kind::Line) {
            // Its line begins here, after the prefixes that wait (a term's line in a definition).
            write_pending_prefixes(scopes_.size());
            lines_.push_back({std::move(scopes_), pending_, doc.cell});
            if (doc.cell) ++cells_;
            scopes_.clear();
            pending_ = 0;
        }
    }

    void leave(const Doc& doc) {
        if (doc.kind == Doc::Kind::Line) {
            // White space at its end is dropped.
            scopes_ = std::move(lines_.back().scopes);
            pending_ = lines_.back().pending;
            if (lines_.back().cell) --cells_;
            lines_.pop_back();
            return;
        }
        if (doc.kind != Doc::Kind::Prefixed) return;
        // Its last line ends here, perhaps empty.
        if (pending_ < scopes_.size()) end_pending_line(scopes_.size() - 1);
        scopes_.pop_back();
        pending_ = std::min(pending_, scopes_.size());
    }

    void text(std::string_view text) {
        while (true) {
            std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            if (!line.empty()) {
                write_pending_prefixes(scopes_.size());
                emit(line);
            }
            if (nl == std::string_view::npos) return;
            if (pending_ < scopes_.size()) end_pending_line(0);
            emit("\n");
            for (Scope& scope : scopes_) scope.first_line = false;
            pending_ = 0;
            text.remove_prefix(nl + 1);
        }
    }

    // The prefixes of the waiting scopes below `until`, for a line that is not empty.
    void write_pending_prefixes(std::size_t until) {
        for (std::size_t i = pending_; i < until; ++i) {
            const Scope& scope = scopes_[i];
            emit(scope.first_line ? scope.prefix->first : scope.prefix->rest);
        }
        pending_ = std::max(pending_, until);
    }

    // A line that is empty for the waiting scopes ends for those from `lowest` on: the innermost
    // one whose empty-line form is not empty makes it a line that is not empty for those around it.
    void end_pending_line(std::size_t lowest) {
        for (std::size_t i = scopes_.size(); i-- > std::max(pending_, lowest);) {
            const Scope& scope = scopes_[i];
            const std::string& empty_form = scope.first_line ? scope.prefix->first_empty
                                                             : scope.prefix->rest_empty;
            if (empty_form.empty()) continue;
            write_pending_prefixes(i);
            emit(empty_form);
            pending_ = scopes_.size();
            return;
        }
    }

    void emit(std::string_view text) {
        if (lines_.empty()) {
            // Checked before it goes out: a note too large is refused before it takes the room.
            check_markdown_size(size_ + text.size());
            put(text);
        } else {
            for (char c : text) {
                emit_in_line(c);
            }
            check_markdown_size(size_);
        }
    }

    void put(std::string_view text) {
        size_ += text.size();
        if (writing_) out_ += text;
    }
    void put(std::size_t count, char c) {
        size_ += count;
        if (writing_) out_.append(count, c);
    }

    // Inside lines: white space collapses to one blank, none at either end of a line, and each "|"
    // gets one backslash for every table cell around it.
    void emit_in_line(char c) {
        Line& line = lines_.back();
        if (is_html_space(c)) {
            line.space = line.started;
            return;
        }
        if (!line.started) {
            // The first of this cell, and perhaps of the cells around it: the blank that waits in
            // the nearest one that has begun goes out first.
            std::size_t first = lines_.size() - 1;
            while (first > 0 && !lines_[first - 1].started) --first;
            if (first > 0 && lines_[first - 1].space) {
                put(1, ' ');
                lines_[first - 1].space = false;
            }
            for (std::size_t i = first; i < lines_.size(); ++i) lines_[i].started = true;
        } else if (line.space) {
            put(1, ' ');
            line.space = false;
        }
        if (c == '|') put(cells_, '\\');
        put(1, c);
    }

    std::string out_;
    std::size_t size_ = 0;  // what has gone out, or would have in the pass that only counts
    bool writing_ = false;
    std::vector<Line> lines_;
    std::size_t cells_ = 0;  // of the lines, those of table cells
    std::vector<Scope> scopes_;
    std::size_t pending_ = 0;  // scopes from here on wait for their line's first character
};

}  // namespace

void check_markdown_size(std::size_t size) {
    if (size > MAX_MARKDOWN_BYTES) {
        throw PageTooComplexError("The web page would make a note of more than 64 MiB.");
    }
}

Doc::~Doc() {
    std::vector<DocPtr> going = std::move(parts);
    while (!going.empty()) {
        DocPtr doc = std::move(going.back());
        going.pop_back();
        if (doc.use_count() != 1) continue;
        auto& inner = const_cast<Doc&>(*doc).parts;
        std::move(inner.begin(), inner.end(), std::back_inserter(going));
        inner.clear();
    }
}

DocPtr text_doc(std::string text) {
    auto doc = std::make_shared<Doc>();
    doc->empty = text.empty();
    doc->blank = is_blank(text);
    doc->text = std::move(text);
    return doc;
}

DocPtr inline_doc(InlineText text) {
    auto doc = std::make_shared<Doc>();
    doc->kind = Doc::Kind::Inline;
    doc->empty = text.empty();
    doc->blank = text.all_space();
    doc->inline_text = std::make_unique<const InlineText>(std::move(text));
    return doc;
}

DocPtr join_docs(std::vector<DocPtr> parts) {
    auto doc = std::make_shared<Doc>();
    doc->kind = Doc::Kind::Join;
    doc->empty = std::all_of(parts.begin(), parts.end(), [](const DocPtr& part) { return part->empty; });
    doc->blank = std::all_of(parts.begin(), parts.end(), [](const DocPtr& part) { return part->blank; });
    doc->parts = std::move(parts);
    return doc;
}

DocPtr prefixed_doc(DocPtr content, LinePrefix prefix) {
    auto doc = std::make_shared<Doc>();
    doc->kind = Doc::Kind::Prefixed;
    doc->empty = false;
    doc->blank = content->blank && is_blank(prefix.first) && is_blank(prefix.first_empty) &&
                 is_blank(prefix.rest) && is_blank(prefix.rest_empty);
    doc->parts.push_back(std::move(content));
    doc->prefix = std::make_unique<const LinePrefix>(std::move(prefix));
    return doc;
}

DocPtr line_doc(DocPtr content, bool cell) {
    auto doc = std::make_shared<Doc>();
    doc->kind = Doc::Kind::Line;
    doc->empty = content->empty;
    doc->blank = content->blank;
    doc->cell = cell;
    doc->parts.push_back(std::move(content));
    return doc;
}

std::string written(const DocPtr& doc) { return DocWriter().write(*doc); }

// Line breaks between blocks and list entries, and blanks: one shared node each.
const DocPtr& line_break() {
    static const DocPtr doc = text_doc("\n");
    return doc;
}

const DocPtr& empty_line() {
    static const DocPtr doc = text_doc("\n\n");
    return doc;
}

const DocPtr& blank() {
    static const DocPtr doc = text_doc(" ");
    return doc;
}


}  // namespace pagewell::exchange::lines
