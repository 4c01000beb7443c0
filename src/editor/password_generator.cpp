/*
 * Joins the chosen classes into one pool, then picks from it once per character. Both argument
 * checks come before any random draw.
 */
#include "editor/password_generator.h"

#include "platform/platform.h"

#include <stdexcept>

namespace pagewell::editor {

namespace {

std::string ascii_punctuation() {
    std::string symbols;
    // Codes 33 to 126 are 94 characters; leaving out 52 letters and 10 digits keeps 32.
    for (char c = '!'; c <= '~'; ++c)
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            symbols += c;
    return symbols;
}

}  // namespace

std::string password_pool(bool use_lowercase, bool use_uppercase, bool use_digits, bool use_symbols) {
    std::string pool;
    if (use_lowercase)
        pool += "abcdefghijklmnopqrstuvwxyz";
    if (use_uppercase)
        pool += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (use_digits)
        pool += "0123456789";
    if (use_symbols)
        pool += ascii_punctuation();
    return pool;
}

std::string generate_password(int length, bool use_lowercase, bool use_uppercase, bool use_digits,
                              bool use_symbols) {
    // Also keeps a negative length from becoming a huge size in the reserve below.
    if (length < 1)
        throw std::invalid_argument("Password length must be at least 1.");
    const std::string pool = password_pool(use_lowercase, use_uppercase, use_digits, use_symbols);
    if (pool.empty())
        throw std::invalid_argument("Select at least one password character type.");

    // A secret: only the OS's secure source, unbiased by rejection, never a seeded generator.
    std::string password;
    password.reserve(static_cast<std::size_t>(length));
    // With all classes chosen the index runs from 0 to 93. Characters can repeat, and a chosen
    // class may be absent from a short password.
    for (int i = 0; i < length; ++i)
        password += pool[static_cast<std::size_t>(platform::secure_random_below(pool.size()))];
    return password;
}

}  // namespace pagewell::editor
