#pragma once

// Mutes the checklist's check-box handler while the editor itself inserts rows or sets check
// boxes: the control reports those checks as if the user had made them.

namespace pagewell::editor {

// Raised for exactly as long as the guard lives, whichever way the work ends.
class FillingGuard {
public:
    explicit FillingGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~FillingGuard() { flag_ = false; }
    FillingGuard(const FillingGuard&) = delete;
    FillingGuard& operator=(const FillingGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace pagewell::editor
