#pragma once

// The description of an error that log records carry after their message: its class and its text.

#include <string>

namespace pagewell::service {

// Call inside a catch block: "ClassName: text" of the exception being handled.
std::string describe_current_exception();

}  // namespace pagewell::service
