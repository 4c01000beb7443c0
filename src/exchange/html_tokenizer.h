#pragma once

// The tags of a web page as the HTML tokenizer reads them, for the scan that runs before the
// parser: tag names, attribute names and values (quoted, unquoted, and names that begin with "=",
// a quote or "<"), self-closing tags, comments, bogus comments ("<!x>", "<?x>", "</ x>"),
// doctypes, and the content of raw-text and RCDATA elements, which is text up to the element's
// own end tag. Text is passed over; the caller learns only that there was some.
//
// Script content ends where the tokenizer ends it, escaped script text ("<!--", "<script")
// included.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagewell::exchange {

// Where character references are decoded: text, RCDATA and attribute values. Only the ranges
// that hold "&#" are collected.
struct PageRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// What a run of text between two tags held. A NUL in markup text is a token of its own for the
// parser, which drops it in most places where other text would count (it neither closes the chance
// of a frameset nor reopens formatting elements), so it is told apart from other text.
struct TextRun {
    bool space = false;  // white space
    bool null = false;   // NUL
    bool other = false;  // any other character
    bool any() const { return space || null || other; }
};

struct HtmlTag {
    bool end = false;
    bool self_closing = false;
    std::string name;  // ASCII letters in lower case
    // Lower-case names with their values as written, at most `kept_attributes` of them.
    std::vector<std::pair<std::string, std::string_view>> attributes;
    std::size_t attribute_count = 0;  // all of them, duplicates included
    TextRun text_before;              // the text between this tag and the one before
};

enum class ContentMode {
    Tags,       // markup, the normal case
    RcData,     // title, textarea: text with character references, up to the end tag
    RawText,    // style, script, xmp, iframe, noembed, noframes: plain text up to the end tag
    PlainText,  // plaintext: everything to the end of the page
};

class HtmlTokenizer {
public:
    // `decoded` (may be null) receives the ranges where references are decoded and "&#" occurs.
    HtmlTokenizer(std::string_view page, std::size_t kept_attributes, std::vector<PageRange>* decoded);

    // The next start or end tag; false at the end of the page (a tag cut off by the end of the
    // page is no tag). `text_after` tells what text follows the last tag.
    bool next(HtmlTag& tag);
    const TextRun& text_after() const { return text_after_; }

    // Called right after a start tag whose content is not markup.
    void read_content_as(ContentMode mode, std::string_view element_name);

private:
    bool read_tag(std::size_t name_start, bool end, HtmlTag& tag);
    void note_text(std::size_t begin, std::size_t end);
    void note_decoded(std::size_t begin, std::size_t end);
    std::size_t after_bogus_comment(std::size_t from) const;
    std::size_t after_comment(std::size_t after_open) const;
    std::size_t find_content_end() const;
    std::size_t find_script_end() const;
    bool is_end_tag_of(std::size_t lt, std::string_view name) const;

    std::string_view page_;
    std::size_t kept_attributes_;
    std::vector<PageRange>* decoded_;
    std::size_t pos_ = 0;
    ContentMode mode_ = ContentMode::Tags;
    std::string content_end_;  // the element whose end tag ends raw text or RCDATA
    TextRun text_pending_;
    TextRun text_after_;
};

}  // namespace pagewell::exchange
