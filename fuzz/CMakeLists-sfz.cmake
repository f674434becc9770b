# The SFZ import fuzz target, for the separate clang build of fuzz/:
#
#   include("${CMAKE_CURRENT_LIST_DIR}/CMakeLists-sfz.cmake")
#
# from fuzz/CMakeLists.txt, configured with CC=clang CXX=clang++. Set
# CORVANE_FUZZ_JUCE_TARGET to a static library of the JUCE modules juce_core,
# juce_events, juce_data_structures, juce_audio_basics and juce_audio_formats built
# with -fsanitize=fuzzer-no-link,address to share it with other targets; without it
# this file makes its own. Run it seeded from the SFZ fixtures (and, after a test run,
# from the SFZ files the tests write), with a fresh corpus folder first:
#
#   mkdir -p build-fuzz/corpus-sfz
#   build-fuzz/fuzz_sfz_import -dict=fuzz/fuzz_sfz_import.dict -max_total_time=300 -timeout=10 build-fuzz/corpus-sfz \
#       tests/fixtures/sfz build/test-output/sfz-import/*

set(CORVANE_FUZZ_SFZ_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
set(CORVANE_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g)

if(NOT CORVANE_FUZZ_JUCE_TARGET)
  find_package(JUCE 7.0.5 CONFIG REQUIRED)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  pkg_check_modules(CORVANE_FUZZ_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib)

  add_library(corvane_fuzz_sfz_juce STATIC)
  foreach(module juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats)
    target_link_libraries(corvane_fuzz_sfz_juce PRIVATE juce::${module})
  endforeach()
  target_compile_definitions(corvane_fuzz_sfz_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    NDEBUG=1)
  target_include_directories(corvane_fuzz_sfz_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
  target_compile_options(corvane_fuzz_sfz_juce PRIVATE ${CORVANE_FUZZ_FLAGS} -w)
  target_link_libraries(corvane_fuzz_sfz_juce PUBLIC
    PkgConfig::CORVANE_FUZZ_CODECS Threads::Threads ${CMAKE_DL_LIBS})
  set(CORVANE_FUZZ_JUCE_TARGET corvane_fuzz_sfz_juce)
endif()

# The parse needs only its own files; the importer's file-reading half brings in the
# sample-file reader of the model (fuzz_sample_files of fuzz/CMakeLists.txt).
add_executable(fuzz_sfz_import
  "${CORVANE_FUZZ_SFZ_ROOT}/fuzz/fuzz_sfz_import.cpp"
  "${CORVANE_FUZZ_SFZ_ROOT}/src/import/CorvaneSfzParser.cpp"
  "${CORVANE_FUZZ_SFZ_ROOT}/src/import/CorvaneSfzSamplePaths.cpp"
  "${CORVANE_FUZZ_SFZ_ROOT}/src/import/CorvaneSfzImporter.cpp")
target_compile_features(fuzz_sfz_import PRIVATE cxx_std_20)
target_include_directories(fuzz_sfz_import PRIVATE "${CORVANE_FUZZ_SFZ_ROOT}/src")
target_compile_options(fuzz_sfz_import PRIVATE ${CORVANE_FUZZ_FLAGS} -Wall -Wextra -Wshadow)
target_link_options(fuzz_sfz_import PRIVATE -fsanitize=fuzzer,address)
if(TARGET fuzz_sample_files)
  target_link_libraries(fuzz_sfz_import PRIVATE fuzz_sample_files)
endif()
target_link_libraries(fuzz_sfz_import PRIVATE ${CORVANE_FUZZ_JUCE_TARGET})
