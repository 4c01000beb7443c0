#pragma once

// Small helpers shared by the service client's tests.

#include "service/client.h"
#include "support/fake_service.h"

#include <functional>
#include <string>

namespace pw_test {

inline constexpr const char* kApiKey = "APIKEY-sk_live_0123456789abcdefghijklmnopq";
inline constexpr const char* kProductKey = "PRODUCTKEY-0123456789abcdefghij";

// A client of the fake service.
inline std::unique_ptr<pagewell::service::OrrinvaleApiClient> client_for(const std::string& base_url,
                                                                         bool debug = false) {
    pagewell::service::ClientOptions options;
    options.environment = "testing";
    options.base_url = base_url;
    options.debug = debug;
    return std::make_unique<pagewell::service::OrrinvaleApiClient>(kApiKey, kProductKey, "pagewell", options);
}

// How a call ended: the error's class and text, or "none".
struct Outcome {
    std::string error_class;
    std::string message;
    bool operator==(const Outcome&) const = default;
};

inline Outcome outcome_of(const std::function<void()>& call) {
    try {
        call();
        return {"none", ""};
    } catch (const pagewell::service::OrrinvaleApiException& e) {
        return {e.class_name(), e.what()};
    } catch (const pagewell::service::AnswerFormatError& e) {
        return {"AnswerFormatError", e.what()};
    } catch (const std::exception& e) {
        return {"std::exception", e.what()};
    }
}

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << o.error_class << ": " << o.message;
}

// A port on 127.0.0.1 that nothing listens on any more.
inline int dead_port() {
    FakeService gone;
    return gone.port();
}

}  // namespace pw_test
