# Compiles the JUCE modules once and splits them into two static libraries that the
# application, the tests, the benchmarks and the test plug-ins link:
#   - corvane_juce_core: the modules that need no window (core, events, data
#     structures, audio basics, audio formats). Its include root holds only those
#     modules, so a library that links it alone cannot include a GUI module: such an
#     include fails the build.
#   - corvane_juce: the GUI, device and plug-in modules, with every module's headers;
#     it links corvane_juce_core.
#
# Every module is compiled in one object library, with the same definitions as one
# JUCE target (each module sees which others are present), and each static library
# takes its modules' objects. JUCE's module targets carry their sources, so they are
# linked PRIVATE to the object library only; their include directories (as system
# includes), compile definitions and link libraries are re-exported by the two
# libraries so no other target compiles JUCE again.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(CORVANE_CODECS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
pkg_check_modules(CORVANE_LINUX_DEPS REQUIRED IMPORTED_TARGET
  alsa freetype2 fontconfig x11 xext)
pkg_check_modules(CORVANE_JACK IMPORTED_TARGET jack)

set(CORVANE_JUCE_CORE_MODULES
  juce_core
  juce_events
  juce_data_structures
  juce_audio_basics
  juce_audio_formats)
set(CORVANE_JUCE_GUI_MODULES
  juce_graphics
  juce_gui_basics
  juce_gui_extra
  juce_audio_devices
  juce_audio_processors
  juce_audio_utils)
set(CORVANE_JUCE_MODULES ${CORVANE_JUCE_CORE_MODULES} ${CORVANE_JUCE_GUI_MODULES})

add_library(corvane_juce_objects OBJECT)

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
  target_link_libraries(corvane_juce_objects PRIVATE juce::${module})
endforeach()

set(CORVANE_JUCE_ALL_DEFINITIONS ${CORVANE_JUCE_DEFINITIONS}
  $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
  $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
target_compile_definitions(corvane_juce_objects PRIVATE ${CORVANE_JUCE_ALL_DEFINITIONS})
target_include_directories(corvane_juce_objects SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
set_target_properties(corvane_juce_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(corvane_juce_objects PRIVATE
  PkgConfig::CORVANE_CODECS
  PkgConfig::CORVANE_LINUX_DEPS
  Threads::Threads
  ${CMAKE_DL_LIBS})
if(CORVANE_JACK_FOUND)
  target_link_libraries(corvane_juce_objects PRIVATE PkgConfig::CORVANE_JACK)
endif()

# The libraries the given modules link, without JUCE's own module and header targets
# (those carry sources or serve the module compile only).
function(corvane_juce_module_link_libraries out)
  set(result)
  foreach(module IN LISTS ARGN)
    get_target_property(libraries juce::${module} INTERFACE_LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
      if(library MATCHES "^(juce::)?juce_[a-z0-9_]+$" AND NOT library STREQUAL "juce::juce_atomic_wrapper")
        continue()
      endif()
      list(APPEND result "${library}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The include root of the headless part: a folder of links to its modules only.
set(CORVANE_JUCE_CORE_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include/juce_core_modules")
file(REMOVE_RECURSE "${CORVANE_JUCE_CORE_INCLUDE_ROOT}")
file(MAKE_DIRECTORY "${CORVANE_JUCE_CORE_INCLUDE_ROOT}")
foreach(module IN LISTS CORVANE_JUCE_CORE_MODULES)
  file(CREATE_LINK "${JUCE_MODULES_DIR}/${module}" "${CORVANE_JUCE_CORE_INCLUDE_ROOT}/${module}" RESULT link_result SYMBOLIC)
  if(NOT link_result EQUAL 0)
    message(FATAL_ERROR "Cannot link ${CORVANE_JUCE_CORE_INCLUDE_ROOT}/${module}: ${link_result}")
  endif()
endforeach()

# An object's path holds its module's folder: .../juce_core/juce_core.cpp.o
list(JOIN CORVANE_JUCE_CORE_MODULES "|" core_module_names)
set(core_objects_regex "/(${core_module_names})/[^/]+$")

add_library(corvane_juce_core STATIC)
target_sources(corvane_juce_core PRIVATE
  $<FILTER:$<TARGET_OBJECTS:corvane_juce_objects>,INCLUDE,${core_objects_regex}>)
target_compile_definitions(corvane_juce_core PUBLIC ${CORVANE_JUCE_ALL_DEFINITIONS})
target_include_directories(corvane_juce_core SYSTEM PUBLIC "${CORVANE_JUCE_CORE_INCLUDE_ROOT}")
corvane_juce_module_link_libraries(core_link_libraries ${CORVANE_JUCE_CORE_MODULES})
target_link_libraries(corvane_juce_core PUBLIC
  ${core_link_libraries}
  PkgConfig::CORVANE_CODECS
  Threads::Threads
  ${CMAKE_DL_LIBS})

add_library(corvane_juce STATIC)
target_sources(corvane_juce PRIVATE
  $<FILTER:$<TARGET_OBJECTS:corvane_juce_objects>,EXCLUDE,${core_objects_regex}>)
target_include_directories(corvane_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
corvane_juce_module_link_libraries(gui_link_libraries ${CORVANE_JUCE_GUI_MODULES})
target_link_libraries(corvane_juce PUBLIC
  corvane_juce_core
  ${gui_link_libraries}
  PkgConfig::CORVANE_LINUX_DEPS)
if(CORVANE_JACK_FOUND)
  target_link_libraries(corvane_juce PUBLIC PkgConfig::CORVANE_JACK)
endif()
