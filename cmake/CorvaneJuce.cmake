# Compiles the JUCE modules once into one static library, corvane_juce, that the
# application, the tests, the benchmarks and the test plug-ins all link.
#
# JUCE's module targets carry their sources, so they are linked PRIVATE here;
# their include directories (as system includes) and compile definitions are
# re-exported PUBLIC so no other target compiles JUCE again.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(CORVANE_CODECS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
pkg_check_modules(CORVANE_LINUX_DEPS REQUIRED IMPORTED_TARGET
  alsa freetype2 fontconfig x11 xext)
pkg_check_modules(CORVANE_JACK IMPORTED_TARGET jack)

set(CORVANE_JUCE_MODULES
  juce_core
  juce_events
  juce_data_structures
  juce_graphics
  juce_gui_basics
  juce_gui_extra
  juce_audio_basics
  juce_audio_devices
  juce_audio_formats
  juce_audio_processors
  juce_audio_utils)

add_library(corvane_juce STATIC)

set(CORVANE_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  # Every target is an application except the test plug-ins (testplugins/), which
  # take JUCE's plug-in value (JUCE_STANDALONE_APPLICATION=JucePlugin_Build_Standalone)
  # and are marked with the target property CORVANE_JUCE_PLUGIN_CLIENT.
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:CORVANE_JUCE_PLUGIN_CLIENT>>>:JUCE_STANDALONE_APPLICATION=1>
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_DARK_SPLASH_SCREEN=1
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_ALSA=1
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

if(CORVANE_JACK_FOUND)
  list(APPEND CORVANE_JUCE_DEFINITIONS JUCE_JACK=1)
endif()

foreach(module IN LISTS CORVANE_JUCE_MODULES)
  target_link_libraries(corvane_juce PRIVATE juce::${module})
endforeach()

target_compile_definitions(corvane_juce PUBLIC ${CORVANE_JUCE_DEFINITIONS}
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
target_include_directories(corvane_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
set_target_properties(corvane_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

target_link_libraries(corvane_juce PUBLIC
  PkgConfig::CORVANE_CODECS
  PkgConfig::CORVANE_LINUX_DEPS
  Threads::Threads
  ${CMAKE_DL_LIBS})
if(CORVANE_JACK_FOUND)
  target_link_libraries(corvane_juce PUBLIC PkgConfig::CORVANE_JACK)
endif()
