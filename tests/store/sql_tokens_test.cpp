#include "store/sql_tokens.h"

#include <gtest/gtest.h>

using pagewell::store::sql_tokens;

namespace {

TEST(SqlTokensTest, SpellingDoesNotCountButMeaningDoes) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {R"(CREATE TABLE "note" ("id" INTEGER NOT NULL))", "create table note(ID integer not null)", true},
        {"/* a */ \"a\" -- b\n TEXT", "[a]\tTEXT", true},
        {R"("a""b" TEXT)", "[a\"b] `TEXT`", true},
        {"'It''s'", "'It''s'", true},
        {"x = 1.5e+3", "X=1.5e+3", true},
        // A quoted word is a name even where it spells a keyword: SQLite takes "NOT" "NULL" after
        // a type as more of the type's name, and the column may then hold NULL.
        {R"("content" TEXT NOT NULL)", R"("content" TEXT "NOT" "NULL")", false},
        {"DEFAULT 'id'", R"(DEFAULT "id")", false},
        {"'Abc'", "'abc'", false},
        {"x'41'", "'41'", false},
        {"1.5e+3", "1.5e-3", false},
        {"a /* open", "a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(sql_tokens(c.a) == sql_tokens(c.b), c.same);
    }
}

}  // namespace
