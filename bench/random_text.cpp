#include "random_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace pagewell::bench {

namespace {

// Made-up words without j, q, x and z, so no search term can turn up by chance: the terms each
// hold one of those letters and are planted only where the plan says.
std::vector<std::string> make_vocabulary(Rng& rng, std::size_t size) {
    static const std::array<const char*, 24> onsets = {"b",  "c",  "d",  "f",  "g",  "h",  "k",  "l",
                                                       "m",  "n",  "p",  "r",  "s",  "t",  "v",  "w",
                                                       "ch", "sh", "th", "st", "br", "tr", "pl", "gr"};
    static const std::array<const char*, 9> vowels = {"a", "e", "i", "o", "u", "ea", "ou", "ai", "y"};
    static const std::array<const char*, 8> codas = {"", "", "n", "r", "s", "t", "nd", "l"};
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    while (words.size() < size) {
        const int syllables = 1 + static_cast<int>(rng.below(rng.percent(60) ? 2 : 4));
        std::string w;
        for (int s = 0; s < syllables; ++s) {
            w += onsets[rng.below(onsets.size())];
            w += vowels[rng.below(vowels.size())];
            if (s == syllables - 1 || rng.percent(30)) w += codas[rng.below(codas.size())];
        }
        if (seen.insert(w).second) words.push_back(std::move(w));
    }
    return words;
}

// Names and texts in other scripts: accents, ß, Greek, Cyrillic, CJK, Hangul, right-to-left
// scripts, Devanagari, emoji and signs; the dotted İ lowers to two code points.
const std::vector<std::string>& unicode_words() {
    static const std::vector<std::string> words = {
        "café",   "naïve",  "Straße", "Ångström", "façade",   "crème", "brûlée", "smörgåsbord",
        "piñata", "Ελλάδα", "λόγος",  "ΣΟΦΙΑ",    "Москва",   "книга", "日本語", "東京",
        "中文",   "한국어", "עברית",  "العربية",  "हिन्दी",     "🎉",    "📝",     "✓",
        "€100",   "½",      "İstanbul", "Øresund", "ﬁnance", "Ǆemal", "São",    "Łódź"};
    return words;
}

}  // namespace

Words::Words(Rng& rng) : rng_(rng), vocabulary_(make_vocabulary(rng, 6000)) {}

const std::string& Words::common() {
    const double n = static_cast<double>(vocabulary_.size());
    auto rank = static_cast<std::size_t>(std::exp(rng_.unit() * std::log(n)));
    return vocabulary_[std::min(rank == 0 ? 0 : rank - 1, vocabulary_.size() - 1)];
}

const std::string& Words::unicode() { return unicode_words()[rng_.below(unicode_words().size())]; }

std::string capitalized(std::string w) {
    if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
}

}  // namespace pagewell::bench
