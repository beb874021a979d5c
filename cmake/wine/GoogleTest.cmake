# Stands in for CMake's GoogleTest module in the Windows build. Each test program runs once, as one
# ctest test, under Wine: starting a Wine process for every single test case, as test discovery
# does, costs far more than the cases themselves.
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  set_tests_properties(${target} PROPERTIES TIMEOUT 300)
endfunction()
