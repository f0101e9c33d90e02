# Compiler flags of a fuzzing build (OX_BUILD_FUZZ=ON, clang only): every
# library is instrumented for libFuzzer's coverage and checked by the address
# and undefined-behaviour sanitizers; only the fuzz targets link the fuzzer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "OX_BUILD_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
