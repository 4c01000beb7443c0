#pragma once

// Random passwords for the editor's "Generate Password..." command. Knows nothing of the GUI.

#include <string>

namespace pagewell::editor {

// The characters a password may be drawn from, in their fixed order: lower-case letters,
// upper-case letters, digits, then the 32 printable ASCII punctuation characters in code order,
// each class only when chosen. The classes share no character.
std::string password_pool(bool use_lowercase, bool use_uppercase, bool use_digits, bool use_symbols);

// A password of exactly `length` characters, each drawn on its own and uniformly from the pool
// of the chosen classes through the operating system's secure random source. Throws
// std::invalid_argument with "Password length must be at least 1." (checked first) or
// "Select at least one password character type.".
std::string generate_password(int length = 12, bool use_lowercase = true, bool use_uppercase = true,
                              bool use_digits = true, bool use_symbols = true);

}  // namespace pagewell::editor
