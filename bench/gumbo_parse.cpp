// The floor of the page-to-Markdown job: gumbo parsing a page and freeing its tree, nothing else.
//
//   pagewell_gumbo_parse FILE

#include <gumbo.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pagewell_gumbo_parse FILE\n");
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "pagewell_gumbo_parse: cannot read %s\n", argv[1]);
        return 1;
    }
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    if (output == nullptr) return 1;
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return 0;
}
