# A file added to a globbed folder re-runs CMake, but the moc step of the target keeps its
# old timestamp and is not re-run, so a new Q_OBJECT class fails to link. Keep a list of the
# target's files and, when it changes, drop the moc step's timestamp so it runs again.
function(velta_autogen_follows_files target)
  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt")
  string(JOIN "\n" _content ${ARGN})
  set(_old "")
  if(EXISTS "${_list}")
    file(READ "${_list}" _old)
  endif()
  if(NOT _old STREQUAL _content)
    file(WRITE "${_list}" "${_content}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# velta_module(NAME DIR DEPS...)
# One static library per source folder, made of every .cpp/.h below it, so a folder can
# grow without touching the build files. Libraries are position independent: they are
# linked into the shared module as well as into the tests.
function(velta_module name)
  cmake_parse_arguments(VM "" "EXCLUDE" "DEPS;DEFINES" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  if(VM_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${VM_EXCLUDE}")
  endif()
  list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
  if(NOT _srcs)
    # A folder that has no code yet still gives a target others can link to.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${VM_DEPS})
    target_compile_definitions(${name} INTERFACE ${VM_DEFINES})
    return()
  endif()
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  add_library(${name} STATIC ${_srcs} ${_hdrs})
  velta_autogen_follows_files(${name} ${_srcs} ${_hdrs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${VM_DEPS})
  target_compile_definitions(${name} PRIVATE ${VM_DEFINES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# velta_test(NAME DIR LIBS...) : one GoogleTest executable per tests/ folder.
# EXCLUDE takes a regular expression of sources left out (a sub-folder with its own executable).
# TIMEOUT (seconds, default 120) bounds every test of the executable, so a test that hangs
# fails and the run goes on; it is generous on purpose (a loaded machine, a cold office).
# DISPLAY: the tests run on the X display of the ctest run when it has one (DISPLAY set, for
# example under xvfb-run), so the windows they open are real; otherwise offscreen.
function(velta_test name)
  cmake_parse_arguments(VT "DISPLAY" "EXCLUDE;TIMEOUT" "LIBS;LABELS" ${ARGN})
  if(NOT VT_TIMEOUT)
    set(VT_TIMEOUT 120)
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER _srcs INCLUDE REGEX "\\.(cpp|h)$")
  if(VT_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${VT_EXCLUDE}")
  endif()
  if(NOT _srcs MATCHES "\\.cpp")
    return()
  endif()
  add_executable(${name} ${_srcs})
  velta_autogen_follows_files(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE velta_test_support ${VT_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
      VELTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELTA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Tests are listed when ctest starts, in its environment: the cases for the PostgreSQL
  # backend exist only when scripts/test has started a server and set VELTA_TEST_PG.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
  # The discovered tests get their environment and labels from a script that ctest reads after
  # the list of tests (list values given to gtest_discover_tests' PROPERTIES are split apart).
  set(_props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  # Read by ctest when it starts, so the display is the one of that run.
  set(_platform "set(_platform offscreen)\n")
  if(VT_DISPLAY)
    string(APPEND _platform "if(NOT \"\$ENV{DISPLAY}\" STREQUAL \"\")\n  set(_platform xcb)\nendif()\n")
  endif()
  file(WRITE "${_props}"
       "${_platform}"
       "foreach(_t IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${_t}\" PROPERTIES\n"
       "      ENVIRONMENT \"QT_QPA_PLATFORM=\${_platform};LC_ALL=C.UTF-8\" LABELS \"${VT_LABELS}\"\n"
       "      TIMEOUT ${VT_TIMEOUT})\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_props}")
endfunction()
