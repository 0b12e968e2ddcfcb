# Helpers shared by every folder.
#
# tarrowin_library(NAME DEPS ...): a static library of every source in the
# calling folder (sub-folders included), linking the listed targets publicly.
# Sources are globbed so that adding a file needs no edit here.

set(TARROWIN_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QList>
  <QtCore/QHash> <QtCore/QPointer> <QtCore/QDebug> <QtCore/QTimer>
  <QtGui/QPainter> <QtGui/QImage> <QtGui/QPixmap> <QtGui/QFont>
  <QtWidgets/QWidget> <functional> <memory> <optional> <vector> <cmath>)

# One precompiled header for every library, one (with GoogleTest) for every
# test and benchmark program: each is compiled once and reused by the
# targets, whose flags match it (GCC quietly parses the headers instead where
# a file's own options differ).
set(_pch_source ${CMAKE_BINARY_DIR}/generated/pch_anchor.cpp)
file(CONFIGURE OUTPUT ${_pch_source} CONTENT "// The precompiled headers' own translation unit.\n")
add_library(tarrowin_pch STATIC ${_pch_source})
target_link_libraries(tarrowin_pch PRIVATE Qt6::Widgets)
target_precompile_headers(tarrowin_pch PRIVATE ${TARROWIN_PCH_HEADERS})
set_target_properties(tarrowin_pch PROPERTIES UNITY_BUILD OFF)

# tarrowin_reuse_pch(TARGET): the library header, for a target that links
# Qt Widgets (GCC takes a header only where the same macros are defined).
function(tarrowin_reuse_pch target)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM tarrowin_pch)
endfunction()

#
# CORE_ONLY: the library links only QtCore; it gets a header of its own with
# QtCore's part of the list.
function(tarrowin_library name)
  cmake_parse_arguments(ARG "CORE_ONLY" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${_ex}")
  endforeach()
  list(FILTER _srcs INCLUDE REGEX "\\.(cpp|qrc)$|\\.h$")
  set(_compiled ${_srcs})
  list(FILTER _compiled INCLUDE REGEX "\\.(cpp|qrc)$")
  if(NOT _compiled)
    # An area with nothing built yet: an interface library keeps the
    # dependency graph intact.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_CORE_ONLY)
    set(_core_headers ${TARROWIN_PCH_HEADERS})
    list(FILTER _core_headers EXCLUDE REGEX "Qt(Gui|Widgets)/")
    target_precompile_headers(${name} PRIVATE ${_core_headers})
  else()
    tarrowin_reuse_pch(${name})
  endif()
endfunction()

# tarrowin_tests(AREA DEPS ...): every tests/<area>/*_test.cpp becomes part of
# one executable <area>_tests (headless, offscreen platform); every
# *_x11_test.cpp part of <area>_x11_tests, labelled x11 (needs a real X
# server with a window manager, which scripts/test provides).
# Each test binary runs on a session bus of its own, so that binaries running
# side by side never see each other's fake services (players, portals), and
# that bus starts none of the machine's own services (scripts/private-bus);
# its temporary files go to the bus's folder, removed after the bus.
set(TARROWIN_TEST_RUNNER bash ${PROJECT_SOURCE_DIR}/scripts/private-bus --temporary-folder --)

# tarrowin_test_flags(TARGET): the test programs' own code is compiled at -O1
# outside debug builds: GoogleTest's macros cost about a third less to
# compile than at -O2; the code under test keeps the build type's level.
function(tarrowin_test_flags target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
endfunction()

# How many times longer than on a machine of its own the tests may take
# (scripts/test passes the TARROWIN_TEST_TIME_FACTOR it exports, rounded up
# to a whole number): ctest's bound per program is stretched by it, as the
# tests' own bounds are (tests/support/TestSupport.h).
set(TARROWIN_TEST_TIME_FACTOR 1 CACHE STRING "How many times longer the tests may take (a whole number)")
if(NOT TARROWIN_TEST_TIME_FACTOR MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "TARROWIN_TEST_TIME_FACTOR must be a whole number of at least 1, not '${TARROWIN_TEST_TIME_FACTOR}'")
endif()

# tarrowin_test_timeout(SECONDS OUT): ctest's bound for a program whose tests
# take SECONDS at most on a machine of its own, stretched by the factor.
function(tarrowin_test_timeout seconds out)
  math(EXPR _timeout "${seconds} * ${TARROWIN_TEST_TIME_FACTOR}")
  set(${out} ${_timeout} PARENT_SCOPE)
endfunction()

# _tarrowin_x11_tests(NAME TIMEOUT DEPS SOURCES...): one program of tests on a
# real X server.
function(_tarrowin_x11_tests name timeout deps)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tarrowin_testmain ${deps})
  tarrowin_test_flags(${name})
  target_precompile_headers(${name} REUSE_FROM tarrowin_testmain)
  add_test(NAME ${name} COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;TARROWIN_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output"
    LABELS "x11" TIMEOUT ${timeout} RUN_SERIAL TRUE)
endfunction()

# tarrowin_tests(AREA DEPS ... [X11_PART NAME FILE_REGEX]): X11_PART moves the
# *_x11_test.cpp files whose names match FILE_REGEX into a program of their
# own, <area>_<NAME>_x11_tests, so that no one program's tests run for many
# minutes on a crowded machine (ctest's bound is per program).
function(tarrowin_tests area)
  cmake_parse_arguments(ARG "" "" "DEPS;X11_PART" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*_test.cpp)
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*_support.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.qrc)
  set(_x11 ${_all})
  list(FILTER _x11 INCLUDE REGEX "_x11_test\\.cpp$")
  set(_plain ${_all})
  list(FILTER _plain EXCLUDE REGEX "_x11_test\\.cpp$")
  tarrowin_test_timeout(600 _unit_timeout)
  tarrowin_test_timeout(900 _x11_timeout)
  if(_plain)
    add_executable(${area}_tests ${_plain} ${_helpers})
    target_link_libraries(${area}_tests PRIVATE tarrowin_testmain ${ARG_DEPS})
    tarrowin_test_flags(${area}_tests)
    target_precompile_headers(${area}_tests REUSE_FROM tarrowin_testmain)
    add_test(NAME ${area}_tests COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:${area}_tests>)
    set_tests_properties(${area}_tests PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARROWIN_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output"
      LABELS "unit" TIMEOUT ${_unit_timeout})
  endif()
  if(ARG_X11_PART)
    list(GET ARG_X11_PART 0 _part_name)
    list(GET ARG_X11_PART 1 _part_regex)
    set(_part ${_x11})
    list(FILTER _part INCLUDE REGEX "${_part_regex}")
    list(FILTER _x11 EXCLUDE REGEX "${_part_regex}")
    if(_part)
      _tarrowin_x11_tests(${area}_${_part_name}_x11_tests ${_x11_timeout} "${ARG_DEPS}" ${_part} ${_helpers})
    endif()
  endif()
  if(_x11)
    _tarrowin_x11_tests(${area}_x11_tests ${_x11_timeout} "${ARG_DEPS}" ${_x11} ${_helpers})
  endif()
endfunction()

# tarrowin_generated_code_warnings_not_fatal(DIR): the code moc writes for
# a target's headers (compiled as a file of its own) follows Qt's release,
# not ours: a warning there is reported but does not fail the build. Covers
# every target in DIR and the folders below it.
function(tarrowin_generated_code_warnings_not_fatal dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_automoc ${_target} AUTOMOC)
    if(_automoc)
      get_target_property(_binary_dir ${_target} BINARY_DIR)
      set_source_files_properties(${_binary_dir}/${_target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${_target} PROPERTIES COMPILE_OPTIONS -Wno-error)
    endif()
  endforeach()
  get_property(_folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_folder IN LISTS _folders)
    tarrowin_generated_code_warnings_not_fatal(${_folder})
  endforeach()
endfunction()
