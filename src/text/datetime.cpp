/*
 * Turns stored date-time text into numeric fields and back. Parsing is driven by data: each format
 * is a list of elements, the longer formats extend the shorter ones, and a backtracking matcher
 * walks a list while recording the slice of text that each field took. The slices are then
 * converted to numbers and checked against the calendar. Printing shares none of this and goes
 * through a small pattern interpreter.
 */
#include "text/datetime.h"

#include "text/unicode.h"
#include "text/whitespace.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdio>
#include <vector>

namespace pagewell::text {

namespace {

// Stored date-times are read the way strptime-style parsers do: every field is a list of
// alternatives tried in order, the format's blank matches any run of white space, the first way
// that matches the whole format wins, and it must then have consumed the whole text. So
// "2026-1-5 7:3:9" reads, and "2026-10-18 14:02:33.1234567" does not.

enum class Field { year, month, day, hour, minute, second, fraction, none };

// A test for one code point. The bounds are inclusive and count only for the range kind.
struct Atom {
    enum Kind { range, digit, blank } kind = range;
    char32_t lo = 0;
    char32_t hi = 0;
};

using Alternative = std::vector<Atom>;

// One step of a format. The kind decides which other members matter: target and alternatives for a
// field, literal_char for a literal, none for spaces. The helpers below fill the members by
// position, so their order here matters.
struct Element {
    enum Kind { field, literal, spaces } kind = literal;
    Field target = Field::none;
    std::vector<Alternative> alternatives{};
    char32_t literal_char = 0;
};

Atom r(char32_t lo, char32_t hi) { return {Atom::range, lo, hi}; }
Atom one(char32_t c) { return {Atom::range, c, c}; }
const Atom d{Atom::digit};  // any decimal digit of any script
// Matches U+0020 alone, whereas the spaces element takes a run of anything is_space accepts.
const Atom sp{Atom::blank};

Element field(Field target, std::vector<Alternative> alternatives) {
    return {Element::field, target, std::move(alternatives)};
}
Element lit(char32_t c) { return {Element::literal, Field::none, {}, c}; }
Element spaces() { return {Element::spaces}; }

// Two-digit forms stand before one-digit ones so that "12" is first tried as twelve, not as one.
// The day's last alternative admits blank padding: "2026-01- 5" reads as day 5.
std::vector<Element> date_elements() {
    return {
        field(Field::year, {{d, d, d, d}}),
        lit(U'-'),
        field(Field::month, {{one(U'1'), r(U'0', U'2')}, {one(U'0'), r(U'1', U'9')}, {r(U'1', U'9')}}),
        lit(U'-'),
        field(Field::day, {{one(U'3'), r(U'0', U'1')},
                           {r(U'1', U'2'), d},
                           {one(U'0'), r(U'1', U'9')},
                           {r(U'1', U'9')},
                           {sp, r(U'1', U'9')}}),
    };
}

std::vector<Element> seconds_elements() {
    std::vector<Element> e = date_elements();
    e.push_back(spaces());
    // "24" finds no way through: both two-digit forms refuse it, and a lone "2" would need a colon
    // where the "4" stands.
    e.push_back(field(Field::hour, {{one(U'2'), r(U'0', U'3')}, {r(U'0', U'1'), d}, {d}}));
    e.push_back(lit(U':'));
    e.push_back(field(Field::minute, {{r(U'0', U'5'), d}, {d}}));
    e.push_back(lit(U':'));
    e.push_back(field(Field::second, {{one(U'6'), r(U'0', U'1')}, {r(U'0', U'5'), d}, {d}}));
    return e;
}

std::vector<Element> fraction_elements() {
    std::vector<Element> e = seconds_elements();
    e.push_back(lit(U'.'));
    std::vector<Alternative> lengths;  // one to six ASCII digits, longest first
    // Each entry is a vector of n equal atoms. The counter is unsigned, so the loop has to stop at
    // 1; a condition of n >= 0 would never become false.
    for (std::size_t n = 6; n >= 1; --n) lengths.emplace_back(n, r(U'0', U'9'));
    e.push_back(field(Field::fraction, std::move(lengths)));
    return e;
}

bool atom_matches(const Atom& atom, char32_t c) {
    switch (atom.kind) {
        case Atom::range:
            return c >= atom.lo && c <= atom.hi;
        case Atom::digit:
            return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
        case Atom::blank:
            return c == U' ';
    }
    return false;
}

using Captures = std::array<std::u32string_view, 7>;

// Matches one element list against one text by recursion. It keeps a reference to the list and a
// view of the text, so both must outlive it.
class Matcher {
public:
    Matcher(const std::vector<Element>& elements, std::u32string_view text)
        : elements_(elements), text_(text) {}

    // End of the first match of the whole format at the start of the text, or npos.
    std::size_t run(Captures& captures) { return match(0, 0, captures); }

private:
    // Matches the elements from index onwards at pos and returns the end position. Each choice is
    // tried by matching the whole rest of the format behind it, so a failure further on comes back
    // here and the next choice gets its turn.
    std::size_t match(std::size_t index, std::size_t pos, Captures& captures) {
        if (index == elements_.size()) return pos;
        const Element& e = elements_[index];
        switch (e.kind) {
            case Element::literal:
                if (pos < text_.size() && text_[pos] == e.literal_char) return match(index + 1, pos + 1, captures);
                return npos;
            case Element::spaces: {
                // Takes the longest run first and gives back one character at a time. The second
                // loop stops before end reaches pos, so at least one white space character is
                // required.
                std::size_t end = pos;
                while (end < text_.size() && is_space(text_[end])) ++end;
                for (; end > pos; --end) {
                    const std::size_t found = match(index + 1, end, captures);
                    if (found != npos) return found;
                }
                return npos;
            }
            case Element::field:
                for (const Alternative& alternative : e.alternatives) {
                    // Checked before any character is read, which keeps text_[pos + k] within
                    // bounds.
                    if (pos + alternative.size() > text_.size()) continue;
                    bool ok = true;
                    for (std::size_t k = 0; ok && k < alternative.size(); ++k) ok = atom_matches(alternative[k], text_[pos + k]);
                    if (!ok) continue;
                    // Stored before the rest is known to match. A failed attempt leaves its slice
                    // behind until another alternative overwrites it, so the captures mean
                    // something only after a successful run.
                    captures[static_cast<std::size_t>(e.target)] = text_.substr(pos, alternative.size());
                    const std::size_t found = match(index + 1, pos + alternative.size(), captures);
                    if (found != npos) return found;
                }
                return npos;
        }
        return npos;
    }

    static constexpr std::size_t npos = std::u32string_view::npos;
    const std::vector<Element>& elements_;
    std::u32string_view text_;
};

// Takes digits of any script, since ICU gives the Arabic-Indic five the value 5 as well. The blank
// of a padded day is skipped. The patterns pass at most six digits, so the int cannot overflow.
int number(std::u32string_view digits) {
    int value = 0;
    for (char32_t c : digits) {
        if (c == U' ') continue;
        value = value * 10 + static_cast<int>(u_charDigitValue(static_cast<UChar32>(c)));
    }
    return value;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table and must be 1 to 12; parse_with checks that before it calls.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> parse_with(const std::vector<Element>& elements, std::u32string_view text) {
    // The views start out empty and number() makes 0 of an empty one, so a date without a time
    // reads as midnight.
    Captures captures{};
    Matcher matcher(elements, text);
    // Only the first match counts, and it is not retried when it stops short. "2026-1-39" matches
    // with day 3 and is refused for the "9" left over.
    if (matcher.run(captures) != text.size()) return std::nullopt;
    const auto get = [&](Field f) { return captures[static_cast<std::size_t>(f)]; };

    DateTime dt;
    dt.year = number(get(Field::year));
    dt.month = number(get(Field::month));
    dt.day = number(get(Field::day));
    dt.hour = number(get(Field::hour));
    dt.minute = number(get(Field::minute));
    dt.second = number(get(Field::second));
    const std::u32string_view fraction = get(Field::fraction);
    dt.microsecond = number(fraction);
    // Scales the digits by their place: a fraction of "5" is read as 5, and five passes make it
    // 500000. "000123" already has six digits and stays 123.
    for (std::size_t n = fraction.size(); n < 6 && !fraction.empty(); ++n) dt.microsecond *= 10;

    // The fields' patterns allow values that are no date-time (year 0, 31 June, second 60).
    if (dt.year < 1 || dt.month < 1 || dt.month > 12) return std::nullopt;
    if (dt.day < 1 || dt.day > days_in_month(dt.year, dt.month)) return std::nullopt;
    if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) return std::nullopt;
    return dt;
}

void append_number(std::string& out, int value, int width) {
    char buffer[16];
    // The width pads with zeros but does not cut, so a year of 12345 prints all five digits.
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    out += buffer;
}

}  // namespace

std::optional<DateTime> parse_stored_datetime(std::string_view text) {
    // The lists are built on the first call and only read afterwards; C++ makes the initialisation
    // of such statics thread-safe.
    static const std::vector<Element> with_fraction = fraction_elements();
    static const std::vector<Element> with_seconds = seconds_elements();
    static const std::vector<Element> date_only = date_elements();
    const std::u32string u = to_u32(text);
    for (const auto* elements : {&with_fraction, &with_seconds, &date_only}) {
        if (auto dt = parse_with(*elements, u)) return dt;
    }
    return std::nullopt;
}

std::string format_stored_datetime(const DateTime& dt) {
    // The stored spelling is not kept: a text read with ".5" is written back with ".500000".
    return format_datetime(dt, dt.microsecond != 0 ? "%Y-%m-%d %H:%M:%S.%f" : "%Y-%m-%d %H:%M:%S");
}

std::string format_datetime(const DateTime& dt, std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end has no directive and is copied, which also keeps the ++i
        // below inside the pattern.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out.push_back(pattern[i]);
            continue;
        }
        const char directive = pattern[++i];
        switch (directive) {
            case 'Y': append_number(out, dt.year, 4); break;
            case 'm': append_number(out, dt.month, 2); break;
            case 'd': append_number(out, dt.day, 2); break;
            case 'H': append_number(out, dt.hour, 2); break;
            case 'M': append_number(out, dt.minute, 2); break;
            case 'S': append_number(out, dt.second, 2); break;
            case 'f': append_number(out, dt.microsecond, 6); break;
            case '%': out.push_back('%'); break;
            default:
                // An unknown directive keeps its percent sign, so "%j" prints as "%j".
                out.push_back('%');
                out.push_back(directive);
        }
    }
    return out;
}

}  // namespace pagewell::text
