/*
 * Builds the one-line text of the exception being handled by throwing it again and letting the
 * most fitting handler name it.
 */
#include "service/error_details.h"

#include "service/errors.h"
#include "service/http_session.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace pagewell::service {

namespace {

std::string type_name(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    if (status == 0 && name)
        return name.get();
#endif
    return type.name();
}

}  // namespace

std::string describe_current_exception() {
    try {
        // Outside a catch block this would end the program through std::terminate. The service's
        // own errors come before std::exception, their base, which would otherwise catch them
        // first.
        throw;
    } catch (const OrrinvaleApiException& e) {
        return std::string(e.class_name()) + ": " + e.what();
    } catch (const http::TransportError& e) {
        return std::string("TransportError (") + http::failure_kind_name(e.kind()) + "): " + e.what();
    } catch (const std::exception& e) {
        return type_name(typeid(e)) + ": " + e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace pagewell::service
