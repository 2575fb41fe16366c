# One place for compiler flags shared by every target of the project.
add_library(tessaline_flags INTERFACE)
target_compile_options(tessaline_flags INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)
target_compile_definitions(tessaline_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
if(TESSALINE_WERROR)
  target_compile_options(tessaline_flags INTERFACE -Werror)
endif()
if(TESSALINE_SANITIZE STREQUAL "thread")
  target_compile_options(tessaline_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tessaline_flags INTERFACE -fsanitize=thread)
elseif(TESSALINE_SANITIZE)
  target_compile_options(tessaline_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tessaline_flags INTERFACE -fsanitize=address,undefined)
endif()
if(TESSALINE_FUZZ)
  # Instrument the libraries for the fuzzers; only the fuzz targets link libFuzzer's main.
  target_compile_options(tessaline_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(tessaline_flags INTERFACE -fsanitize=address,undefined)
endif()
