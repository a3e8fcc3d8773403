# Warnings are on for every target of ours and must stay clean. With CORVANE_WERROR on (as
# scripts/test builds), any warning fails the build.
option(CORVANE_WERROR "Treat compiler warnings as errors" OFF)

function(corvane_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive-)
        if(CORVANE_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                                 -Wnon-virtual-dtor -Wconversion)
        # Clang's -Wconversion also takes in -Wsign-conversion, which GCC's does not for C++;
        # both compilers check the same set.
        if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            target_compile_options(${target} PRIVATE -Wno-sign-conversion)
        endif()
        if(CORVANE_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()
