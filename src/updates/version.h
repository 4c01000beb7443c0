#pragma once

// Version texts such as "1.0.1" as keys that compare in release order: part by part as whole
// numbers, a key that is a prefix of a longer one being the smaller (1.0 < 1.0.0 < 1.0.1).

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace pagewell::updates {

// One dot-separated part: a signed whole number of any size, kept as its digits so that no part is
// too long to compare.
class VersionPart {
public:
    // `digits` holds decimal digits only; leading zeros are dropped and zero has no sign.
    VersionPart(bool negative, std::string digits);

    bool negative() const { return negative_; }
    // The decimal digits without leading zeros ("0" for zero, which is never negative).
    const std::string& digits() const { return digits_; }

    std::strong_ordering operator<=>(const VersionPart& other) const;
    bool operator==(const VersionPart& other) const = default;

private:
    bool negative_;
    std::string digits_;
};

using VersionKey = std::vector<VersionPart>;

// Trims the text, splits it at every "." and reads each part as a decimal whole number; blanks
// around a part and one leading sign are allowed. An empty part or any other character throws
// std::invalid_argument.
VersionKey parse_version(std::string_view version);

}  // namespace pagewell::updates
