/*
 * Turns version text into a vector of normalised digit strings and orders those parts.
 * parse_version cuts the stripped text at its dots and hands each piece to read_part, which checks
 * sign and digits before it constructs a VersionPart. The constructor brings the digits to one
 * form per number, and operator<=> relies on that form.
 */
#include "updates/version.h"

#include "text/quote.h"
#include "text/whitespace.h"

#include <stdexcept>

namespace pagewell::updates {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

VersionPart read_part(std::string_view part) {
    std::string text = text::strip(part);
    std::size_t pos = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        pos = 1;
    }
    // Reached by an empty or blank part and by a lone sign, which leaves no digits to read.
    if (pos == text.size())
        throw std::invalid_argument("Version part " + text::quoted_literal(part) + " is not a whole number.");
    for (std::size_t i = pos; i < text.size(); ++i)
        if (!is_digit(text[i]))
            throw std::invalid_argument("Version part " + text::quoted_literal(part) + " is not a whole number.");
    return VersionPart(negative, text.substr(pos));
}

}  // namespace

VersionPart::VersionPart(bool negative, std::string digits) : negative_(negative), digits_(std::move(digits)) {
    std::size_t first = digits_.find_first_not_of('0');
    // "007" becomes "7"; "000" has no other digit, is emptied, and ends as an unsigned "0", so
    // "-0" equals "0".
    digits_.erase(0, first == std::string::npos ? digits_.size() : first);
    if (digits_.empty()) {
        digits_.assign(1, '0');  // not = "0": GCC 12 takes that for an overlapping copy (-Wrestrict)
        negative_ = false;
    }
}

std::strong_ordering VersionPart::operator<=>(const VersionPart& other) const {
    if (negative_ != other.negative_)
        return negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    // Without leading zeros, the longer digit string is the larger magnitude.
    std::strong_ordering magnitude = digits_.size() <=> other.digits_.size();
    if (magnitude == std::strong_ordering::equal)
        magnitude = digits_.compare(other.digits_) <=> 0;
    // Below zero the larger magnitude is the smaller number: -12 against -3 compares greater by
    // length, then flips to less.
    return negative_ ? 0 <=> magnitude : magnitude;
}

VersionKey parse_version(std::string_view version) {
    std::string text = text::strip(version);
    VersionKey key;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // After the last dot npos takes the rest, so "1." ends in an empty part, which read_part
        // refuses.
        key.push_back(read_part(std::string_view(text).substr(start, dot == std::string::npos ? dot : dot - start)));
        if (dot == std::string::npos)
            return key;
        start = dot + 1;
    }
}

}  // namespace pagewell::updates
