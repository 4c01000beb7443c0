/*
 * Checks that a thread without a name gets a numbered one that stays the same, and that setting a
 * name affects only the calling thread. The names are read inside short-lived threads and handed
 * back after the join.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

namespace platform = pagewell::platform;

namespace {

// An empty argument leaves the thread unnamed. The join makes the thread's write to `name` visible
// here before it is returned.
std::string name_in_new_thread(const std::string& set_to = {}) {
    std::string name;
    std::thread thread([&] {
        if (!set_to.empty())
            platform::set_current_thread_name(set_to);
        name = platform::current_thread_name();
        // Asking again must not draw a new number.
        if (platform::current_thread_name() != name)
            name = "unstable";
    });
    thread.join();
    return name;
}

}  // namespace

TEST(ThreadNamesTest, UnnamedThreadsGetDistinctNumberedNames) {
    const std::string first = name_in_new_thread();
    const std::string second = name_in_new_thread();
    // Numbers start at 1 and have no leading zero. The exact number is left open, because threads
    // named earlier in the same run use some up.
    const std::regex numbered("Thread-[1-9][0-9]*");
    EXPECT_TRUE(std::regex_match(first, numbered)) << first;
    EXPECT_TRUE(std::regex_match(second, numbered)) << second;
    EXPECT_NE(first, second);
}

TEST(ThreadNamesTest, ANameBelongsToItsThreadOnly) {
    platform::set_current_thread_name("MainThread");
    EXPECT_EQ(name_in_new_thread("UpdateCheck"), "UpdateCheck");
    // The other thread named itself in between, so a name shared by the whole process would show
    // up here as UpdateCheck.
    EXPECT_EQ(platform::current_thread_name(), "MainThread");
    platform::set_current_thread_name("Renamed");
    EXPECT_EQ(platform::current_thread_name(), "Renamed");
}
