# Versioned shared libraries, install rules, the pkg-config file and the CMake package.
#
# Both libraries carry the project version; their SONAME holds the interface version
# (major.minor.patch), the one nqInitialise accepts, so that programs built for another
# interface never load this one and two interfaces can be installed side by side.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(RAZADUR_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")

# The header's interface version must be the one the SONAME names.
file(STRINGS ${CMAKE_SOURCE_DIR}/include/razadur.h RAZADUR_HEADER_INTERFACE
  REGEX "^#define NQ_INTERFACE_VERSION ")
if(NOT RAZADUR_HEADER_INTERFACE STREQUAL "#define NQ_INTERFACE_VERSION \"v${RAZADUR_SOVERSION}\"")
  message(FATAL_ERROR "include/razadur.h has ${RAZADUR_HEADER_INTERFACE}; the project version "
    "${PROJECT_VERSION} needs \"v${RAZADUR_SOVERSION}\"")
endif()

set_target_properties(RAZADUR Corvalinx PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${RAZADUR_SOVERSION})
set_target_properties(RAZADUR PROPERTIES EXPORT_NAME razadur)
target_include_directories(RAZADUR INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# libRAZADUR.so opens the SSL library beside itself by its SONAME file name, the name that
# stays when the development symlink libCorvalinx.so is not installed.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/platform/corvalinx_library.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS RAZADUR_CORVALINX_FILE_NAME="$<TARGET_SONAME_FILE_NAME:Corvalinx>")

# The simulator finds libCorvalinx.so in the library folder beside its own.
if(TARGET hostsim)
  file(RELATIVE_PATH RAZADUR_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(hostsim PROPERTIES INSTALL_RPATH "$ORIGIN/${RAZADUR_BIN_TO_LIB}")
  install(TARGETS hostsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(TARGETS RAZADUR EXPORT RazadurTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS Corvalinx LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/razadur.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: the prefix is found from the file's own folder, so the installed tree may be
# moved or installed with `cmake --install --prefix`.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(RAZADUR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH RAZADUR_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  set(RAZADUR_PC_PREFIX "\${pcfiledir}/${RAZADUR_PC_TO_PREFIX}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(RAZADUR_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(RAZADUR_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/razadur.pc.in ${CMAKE_BINARY_DIR}/install/razadur.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/razadur.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(Razadur) gives the imported target Razadur::razadur. A program built for this
# interface runs only with the same interface version: the tweak number alone may differ.
set(RAZADUR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Razadur)
install(EXPORT RazadurTargets NAMESPACE Razadur:: DESTINATION ${RAZADUR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/RazadurConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY ExactVersion)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/RazadurConfig.cmake
  ${CMAKE_BINARY_DIR}/install/RazadurConfigVersion.cmake DESTINATION ${RAZADUR_CMAKE_DIR})
