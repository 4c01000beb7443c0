// The cookie jar on its own: its limits, which cookies a host gets, and replacing and removing.

#include "service/cookie_jar.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pagewell::service::http;

namespace {

Cookie cookie(std::string domain, std::string name, std::string value = "v", bool include_subdomains = false) {
    Cookie c;
    c.domain = std::move(domain);
    c.include_subdomains = include_subdomains;
    c.name = std::move(name);
    c.value = std::move(value);
    return c;
}

std::vector<std::string> names(const std::vector<Cookie>& cookies) {
    std::vector<std::string> out;
    for (const Cookie& c : cookies)
        out.push_back(c.domain + "/" + c.name);
    return out;
}

}  // namespace

TEST(CookieJarTest, SixThousandCookiesOverManyAnswersKeepTheLimitsAndTheNewest) {
    // 120 answers of 50 cookies, the answers spread over 80 hosts: 75 cookies offered per host.
    CookieJar jar;
    std::vector<Cookie> offered;
    for (int answer = 0; answer < 120; ++answer) {
        CookieChanges changes;
        for (int i = 0; i < 50; ++i) {
            int n = answer * 50 + i;
            changes.set.push_back(cookie("host" + std::to_string(n % 80) + ".example", "c" + std::to_string(n)));
        }
        jar.merge(changes);
        offered.insert(offered.end(), changes.set.begin(), changes.set.end());
        ASSERT_LE(jar.size(), CookieJar::MAX_COOKIES);
        for (int host = 0; host < 80; ++host)
            ASSERT_LE(jar.for_host("host" + std::to_string(host) + ".example").size(), CookieJar::MAX_COOKIES_PER_DOMAIN);
    }
    // The newest 3,000 of the 6,000 were all kept (the per-host limit never bit: each host got at
    // most 38 of them); the oldest went first, in order.
    std::vector<Cookie> newest(offered.end() - CookieJar::MAX_COOKIES, offered.end());
    EXPECT_EQ(names(jar.snapshot()), names(newest));
}

TEST(CookieJarTest, OneHostKeepsItsNewestFiftyWithoutTouchingOthers) {
    CookieJar jar;
    jar.merge({{cookie("other.example", "keep")}, {}});
    CookieChanges many;
    for (int i = 0; i < 60; ++i)
        many.set.push_back(cookie("api.example", "c" + std::to_string(i)));
    jar.merge(many);
    auto kept = jar.for_host("API.example");
    ASSERT_EQ(kept.size(), CookieJar::MAX_COOKIES_PER_DOMAIN);
    EXPECT_EQ(kept.front().name, "c10");
    EXPECT_EQ(kept.back().name, "c59");
    EXPECT_EQ(names(jar.for_host("other.example")), (std::vector<std::string>{"other.example/keep"}));

    // A cookie set again counts as new: the next one to go is c11, not c10.
    jar.merge({{cookie("api.example", "c10", "again")}, {}});
    jar.merge({{cookie("api.example", "c60")}, {}});
    kept = jar.for_host("api.example");
    EXPECT_EQ(kept.size(), CookieJar::MAX_COOKIES_PER_DOMAIN);
    EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const Cookie& c) { return c.name == "c11"; }));
    EXPECT_EQ(kept.back().name, "c60");
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const Cookie& c) { return c.name == "c10" && c.value == "again"; }), 1);
}

TEST(CookieJarTest, AHostGetsItsOwnAndItsParentDomainsSharedCookies) {
    CookieJar jar;
    jar.merge({{cookie("api.example.com", "own"), cookie(".example.com", "shared", "v", true),
                cookie("example.com", "parent-only"), cookie("com", "tld", "v", true),
                cookie("other.example.com", "sibling"), cookie("pi.example.com", "suffix-only")},
               {}});
    EXPECT_EQ(names(jar.for_host("api.example.com")),
              (std::vector<std::string>{"api.example.com/own", ".example.com/shared", "com/tld"}));
    EXPECT_EQ(names(jar.for_host("127.0.0.1")), std::vector<std::string>{});

    jar.merge({{}, {cookie("api.example.com", "own"), cookie(".example.com", "shared", "x", true)}});
    EXPECT_EQ(names(jar.for_host("api.example.com")), (std::vector<std::string>{"com/tld"}));
    EXPECT_EQ(jar.size(), 4u);
    jar.clear();
    EXPECT_EQ(jar.size(), 0u);
}
