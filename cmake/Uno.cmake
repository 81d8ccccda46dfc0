# The LibreOffice UNO SDK, for the office-suite bridge.
#
# Makes the interface target velta_uno when the SDK is found: the API headers are generated
# at build time with cppumaker from the installed type libraries into the build tree, and the
# UNO runtime libraries are linked with a run path to the office's program folder. When the SDK
# is missing the target does not exist and the bridge reports that no office is installed.
#
#   VELTA_LIBREOFFICE_DIR   the installation folder (holds program/ and sdk/); found when empty
set(VELTA_LIBREOFFICE_DIR "" CACHE PATH "LibreOffice installation folder (holds program/ and sdk/)")
option(VELTA_WITH_UNO "Build the LibreOffice bridge when the SDK is found" ON)

set(VELTA_HAVE_UNO OFF)
if(VELTA_WITH_UNO)
  set(_lo_hints ${VELTA_LIBREOFFICE_DIR} /usr/lib/libreoffice /usr/lib64/libreoffice
                /opt/libreoffice)
  file(GLOB _lo_opt LIST_DIRECTORIES true /opt/libreoffice*)
  list(APPEND _lo_hints ${_lo_opt})
  find_path(VELTA_UNO_SDK_INCLUDE NAMES cppuhelper/bootstrap.hxx
            HINTS ${_lo_hints} PATH_SUFFIXES sdk/include NO_DEFAULT_PATH)
  find_program(VELTA_CPPUMAKER NAMES cppumaker HINTS ${_lo_hints} PATH_SUFFIXES sdk/bin
               NO_DEFAULT_PATH)
  if(VELTA_UNO_SDK_INCLUDE AND VELTA_CPPUMAKER)
    get_filename_component(_lo_root "${VELTA_UNO_SDK_INCLUDE}/../.." ABSOLUTE)
    set(_lo_program "${_lo_root}/program")
    set(_lo_sdklib "${_lo_root}/sdk/lib")
    set(_lo_types "${_lo_program}/types.rdb")
    set(_lo_offapi "${_lo_program}/types/offapi.rdb")
    if(NOT EXISTS "${_lo_offapi}")
      set(_lo_offapi "${_lo_sdklib}/offapi.rdb")
    endif()
    foreach(_lib uno_cppuhelpergcc3 uno_cppu uno_sal uno_salhelpergcc3)
      find_library(VELTA_UNO_LIB_${_lib} NAMES ${_lib} HINTS "${_lo_sdklib}" "${_lo_program}"
                   NO_DEFAULT_PATH)
      list(APPEND _uno_libs ${VELTA_UNO_LIB_${_lib}})
    endforeach()
    if(EXISTS "${_lo_types}" AND EXISTS "${_lo_offapi}" AND NOT _uno_libs MATCHES "NOTFOUND")
      set(VELTA_HAVE_UNO ON)
    endif()
  endif()
endif()

if(VELTA_HAVE_UNO)
  message(STATUS "LibreOffice SDK: ${_lo_root}")
  set(_uno_out "${PROJECT_BINARY_DIR}/uno/include")
  set(_uno_stamp "${PROJECT_BINARY_DIR}/uno/headers.stamp")
  add_custom_command(
    OUTPUT "${_uno_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_uno_out}"
    COMMAND "${VELTA_CPPUMAKER}" -Gc -O "${_uno_out}" "${_lo_types}" "${_lo_offapi}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${_uno_stamp}"
    DEPENDS "${_lo_types}" "${_lo_offapi}"
    COMMENT "Generating the UNO API headers"
    VERBATIM)
  add_custom_target(velta_uno_headers DEPENDS "${_uno_stamp}")

  add_library(velta_uno INTERFACE)
  add_dependencies(velta_uno velta_uno_headers)
  target_include_directories(velta_uno SYSTEM INTERFACE "${_uno_out}" "${VELTA_UNO_SDK_INCLUDE}")
  target_compile_definitions(velta_uno INTERFACE LINUX UNX CPPU_ENV=gcc3 VELTA_HAVE_UNO=1
                             VELTA_LIBREOFFICE_PROGRAM="${_lo_program}")
  target_link_libraries(velta_uno INTERFACE ${_uno_libs})
  # The libraries in the program folder find their own dependencies (libreglo.so) there.
  target_link_options(velta_uno INTERFACE "LINKER:-rpath,${_lo_program}")
else()
  message(STATUS "LibreOffice SDK not found: the office bridge will report no office installed")
endif()
