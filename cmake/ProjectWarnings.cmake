# Warnings are errors in the project's own code; third-party headers come in as
# system headers and are not held to this.
function(tarvex_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
      -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Werror)
    # GCC 12 at -O3 (CMake's Release) takes std::string's prepending operator+
    # ("." + s, an insert at the front of a temporary) for an overlapping
    # memcpy and stops the build on -Werror=restrict: a known false alarm (GCC
    # bug 105651), from code all over the project. Left out only there; the
    # other configurations, which the tests build, keep the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
    endif()
  endif()
endfunction()
