#pragma once

// Runs a function on a thread of its own with a stack of a given size (1 MiB is what Windows gives
// a thread by default), and waits for it. A failure of the function comes back as its text.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace pw_test {

inline std::string run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* work;
        std::string error;
    } job{&work, {}};
    auto body = [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
            (*job->work)();
        } catch (const std::exception& error) {
            job->error = error.what();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, body, &job);
    pthread_attr_destroy(&attributes);
    if (started != 0) throw std::runtime_error("no thread");
    pthread_join(thread, nullptr);
    return job.error;
}

}  // namespace pw_test
