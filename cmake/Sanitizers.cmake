# Sanitizers and fuzzing for every target of ours.
#   -DCORVANE_SANITIZE=address,undefined   ASan + UBSan (any list -fsanitize= takes)
#   -DCORVANE_FUZZ=ON                       the libFuzzer programs of tests/fuzz (clang only);
#                                           ASan + UBSan unless CORVANE_SANITIZE says otherwise
set(CORVANE_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
option(CORVANE_FUZZ "Build the libFuzzer programs of tests/fuzz (clang only)" OFF)

if(CORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "CORVANE_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
    endif()
    if(NOT CORVANE_SANITIZE)
        set(CORVANE_SANITIZE "address,undefined")
    endif()
    # Coverage for the fuzzer in everything; only the fuzz programs link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

if(CORVANE_SANITIZE)
    # A finding stops the program, so a test that runs into one fails.
    add_compile_options(-fsanitize=${CORVANE_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${CORVANE_SANITIZE})
endif()
