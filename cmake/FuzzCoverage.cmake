# The fuzz preset's coverage hooks, for libFuzzer: only in the code that fuzz/coverage-allowlist.txt
# names (the rest of the program builds with the sanitizers alone). The list's digest is part of
# every compile line, so a changed list rebuilds everything (and no compiler cache hands back
# objects made under the old list).
set(pagewell_coverage_allowlist ${PROJECT_SOURCE_DIR}/fuzz/coverage-allowlist.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pagewell_coverage_allowlist})
file(MD5 ${pagewell_coverage_allowlist} pagewell_coverage_allowlist_md5)
add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-allowlist=${pagewell_coverage_allowlist}
                    -DPAGEWELL_COVERAGE_ALLOWLIST=${pagewell_coverage_allowlist_md5})
