#include "exchange/html_tokenizer.h"

namespace pagewell::exchange {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The input stream has carriage returns turned into line feeds, so they count as space too.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

HtmlTokenizer::HtmlTokenizer(std::string_view page, std::size_t kept_attributes,
                             std::vector<PageRange>* decoded)
    : page_(page), kept_attributes_(kept_attributes), decoded_(decoded) {}

void HtmlTokenizer::note_decoded(std::size_t begin, std::size_t end) {
    if (decoded_ == nullptr || begin >= end) return;
    if (page_.substr(begin, end - begin).find("&#") != std::string_view::npos) {
        decoded_->push_back({begin, end});
    }
}

void HtmlTokenizer::note_text(std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    // The content of raw-text and RCDATA elements is that element's text, not text of the page
    // around it.
    // Only markup text hands NUL on as NUL: in plain text, as in raw text and RCDATA, the
    // tokenizer puts U+FFFD in its place.
    if (mode_ == ContentMode::Tags || mode_ == ContentMode::PlainText) {
        TextRun& run = text_pending_;
        for (std::size_t i = begin; i < end && !(run.space && run.null && run.other); ++i) {
            const char c = page_[i];
            if (is_html_space(c)) {
                run.space = true;
            } else if (c == '\0' && mode_ == ContentMode::Tags) {
                run.null = true;
            } else {
                run.other = true;
            }
        }
    }
    if (mode_ == ContentMode::Tags || mode_ == ContentMode::RcData) note_decoded(begin, end);
}

std::size_t HtmlTokenizer::after_bogus_comment(std::size_t from) const {
    std::size_t gt = page_.find('>', from);
    return gt == std::string_view::npos ? page_.size() : gt + 1;
}

// `after_open` is just past "<!--". "<!-->" and "<!--->" are empty comments.
std::size_t HtmlTokenizer::after_comment(std::size_t after_open) const {
    if (after_open < page_.size() && page_[after_open] == '>') return after_open + 1;
    if (page_.substr(after_open, 2) == "->") return after_open + 2;
    std::size_t end = page_.size();
    std::size_t plain = page_.find("-->", after_open);
    if (plain != std::string_view::npos) end = plain + 3;
    std::size_t bang = page_.find("--!>", after_open);
    if (bang != std::string_view::npos && bang + 4 < end) end = bang + 4;
    return end;
}

void HtmlTokenizer::read_content_as(ContentMode mode, std::string_view element_name) {
    mode_ = mode;
    content_end_ = element_name;
}

// Whether "</" + `name` + space, "/" or ">" stands at `lt`.
bool HtmlTokenizer::is_end_tag_of(std::size_t lt, std::string_view name) const {
    if (page_.substr(lt, 2) != "</") return false;
    std::size_t at = lt + 2;
    for (char c : name) {
        if (at >= page_.size() || ascii_lower(page_[at]) != c) return false;
        ++at;
    }
    return at < page_.size() && (is_html_space(page_[at]) || page_[at] == '/' || page_[at] == '>');
}

// Script text may hold "<!--": up to the matching "-->" the text is escaped, and a "<script"
// inside it makes even "</script>" part of the text until its own "</script". Where the end tag
// "</script" starts, or npos.
std::size_t HtmlTokenizer::find_script_end() const {
    enum class State { Plain, Escaped, DoubleEscaped };
    State state = State::Plain;
    int dashes = 0;  // "-" just before, for "-->"
    for (std::size_t i = pos_; i < page_.size(); ++i) {
        char c = page_[i];
        if (c == '-') {
            ++dashes;
            continue;
        }
        bool after_dashes = dashes >= 2;
        dashes = 0;
        if (c == '>' && after_dashes) {
            state = State::Plain;
            continue;
        }
        if (c != '<') continue;
        switch (state) {
        case State::Plain:
            if (is_end_tag_of(i, "script")) return i;
            if (page_.substr(i, 4) == "<!--") {
                state = State::Escaped;
                dashes = 2;
                i += 3;
            }
            break;
        case State::Escaped:
            if (is_end_tag_of(i, "script")) return i;
            if (i + 7 < page_.size() && page_[i + 1] != '/') {
                std::size_t k = 0;
                while (k < 6 && ascii_lower(page_[i + 1 + k]) == "script"[k]) ++k;
                char after = page_[i + 7];
                if (k == 6 && (is_html_space(after) || after == '/' || after == '>')) {
                    state = State::DoubleEscaped;
                }
            }
            break;
        case State::DoubleEscaped:
            if (is_end_tag_of(i, "script")) state = State::Escaped;
            break;
        }
    }
    return std::string_view::npos;
}

// Where "</" + the element's name + space, "/" or ">" begins, or npos.
std::size_t HtmlTokenizer::find_content_end() const {
    if (content_end_ == "script") return find_script_end();
    std::size_t from = pos_;
    while (true) {
        std::size_t lt = page_.find("</", from);
        if (lt == std::string_view::npos) return lt;
        std::size_t name = lt + 2;
        std::size_t k = 0;
        while (k < content_end_.size() && name + k < page_.size() &&
               ascii_lower(page_[name + k]) == content_end_[k]) {
            ++k;
        }
        std::size_t after = name + k;
        if (k == content_end_.size() && after < page_.size() &&
            (is_html_space(page_[after]) || page_[after] == '/' || page_[after] == '>')) {
            return lt;
        }
        from = lt + 2;
    }
}

bool HtmlTokenizer::read_tag(std::size_t name_start, bool end, HtmlTag& tag) {
    tag.end = end;
    tag.self_closing = false;
    tag.name.clear();
    tag.attributes.clear();
    tag.attribute_count = 0;
    tag.text_before = text_pending_;
    text_pending_ = {};

    const std::size_t size = page_.size();
    std::size_t i = name_start;
    while (i < size && !is_html_space(page_[i]) && page_[i] != '/' && page_[i] != '>') {
        tag.name += ascii_lower(page_[i]);
        ++i;
    }
    while (true) {
        while (i < size && is_html_space(page_[i])) ++i;
        if (i >= size) break;
        char c = page_[i];
        if (c == '>') {
            pos_ = i + 1;
            return true;
        }
        if (c == '/') {
            if (i + 1 < size && page_[i + 1] == '>') {
                tag.self_closing = true;
                pos_ = i + 2;
                return true;
            }
            ++i;  // a stray "/" is dropped and the tag goes on
            continue;
        }
        // An attribute name takes its first character whatever it is, "=" and quotes included,
        // then runs to space, "/", ">" or "=".
        std::size_t name_begin = i++;
        while (i < size && !is_html_space(page_[i]) && page_[i] != '/' && page_[i] != '>' &&
               page_[i] != '=') {
            ++i;
        }
        std::size_t name_end = i;
        while (i < size && is_html_space(page_[i])) ++i;
        std::string_view value;
        if (i < size && page_[i] == '=') {
            ++i;
            while (i < size && is_html_space(page_[i])) ++i;
            if (i >= size) break;
            if (page_[i] == '"' || page_[i] == '\'') {
                std::size_t close = page_.find(page_[i], i + 1);
                if (close == std::string_view::npos) break;
                value = page_.substr(i + 1, close - i - 1);
                note_decoded(i + 1, close);
                i = close + 1;
            } else if (page_[i] != '>') {
                std::size_t value_begin = i;
                while (i < size && !is_html_space(page_[i]) && page_[i] != '>') ++i;
                value = page_.substr(value_begin, i - value_begin);
                note_decoded(value_begin, i);
            }
        }
        ++tag.attribute_count;
        if (tag.attributes.size() < kept_attributes_) {
            std::string name;
            name.reserve(name_end - name_begin);
            for (std::size_t k = name_begin; k < name_end; ++k) name += ascii_lower(page_[k]);
            tag.attributes.emplace_back(std::move(name), value);
        }
    }
    // The page ends inside the tag: there is no tag, and nothing follows.
    pos_ = size;
    text_pending_ = tag.text_before;
    text_after_ = text_pending_;
    return false;
}

bool HtmlTokenizer::next(HtmlTag& tag) {
    const std::size_t size = page_.size();
    while (true) {
        if (pos_ >= size) {
            text_after_ = text_pending_;
            return false;
        }
        if (mode_ == ContentMode::PlainText) {
            note_text(pos_, size);
            pos_ = size;
            continue;
        }
        if (mode_ == ContentMode::RcData || mode_ == ContentMode::RawText) {
            std::size_t lt = find_content_end();
            std::size_t text_end = lt == std::string_view::npos ? size : lt;
            note_text(pos_, text_end);
            mode_ = ContentMode::Tags;
            pos_ = text_end;
            if (lt == std::string_view::npos) continue;
            return read_tag(lt + 2, true, tag);
        }
        std::size_t lt = page_.find('<', pos_);
        if (lt == std::string_view::npos) {
            note_text(pos_, size);
            pos_ = size;
            continue;
        }
        note_text(pos_, lt);
        if (lt + 1 >= size) {  // a "<" at the very end is text
            note_text(lt, size);
            pos_ = size;
            continue;
        }
        char next = page_[lt + 1];
        if (next == '!') {
            // Comments end at "-->" or "--!>"; doctypes, CDATA (outside SVG and MathML) and every
            // other "<!" form at the first ">".
            pos_ = page_.substr(lt + 2, 2) == "--" ? after_comment(lt + 4) : after_bogus_comment(lt + 2);
        } else if (next == '?') {
            pos_ = after_bogus_comment(lt + 2);
        } else if (next == '/') {
            if (lt + 2 >= size) {
                note_text(lt, size);
                pos_ = size;
            } else if (is_ascii_alpha(page_[lt + 2])) {
                return read_tag(lt + 2, true, tag);
            } else if (page_[lt + 2] == '>') {
                pos_ = lt + 3;  // "</>" is dropped
            } else {
                pos_ = after_bogus_comment(lt + 2);
            }
        } else if (is_ascii_alpha(next)) {
            return read_tag(lt + 1, false, tag);
        } else {
            note_text(lt, lt + 1);
            pos_ = lt + 1;
        }
    }
}

}  // namespace pagewell::exchange
