# The hardening Debian builds its packages with, as dpkg-buildflags gives it (fortified
# functions, stack protector, read-only relocations bound at start) plus position-independent
# executables, for the build the Linux package is made from. Without dpkg-buildflags the same
# set is named here.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(distribution_${kind} UNIX_COMMAND "${flags}")
  endforeach()
else()
  set(distribution_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(distribution_CFLAGS -O2 -fstack-protector-strong -Wformat -Werror=format-security)
  set(distribution_CXXFLAGS ${distribution_CFLAGS})
  set(distribution_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()
add_compile_options(${distribution_CPPFLAGS} "$<$<COMPILE_LANGUAGE:C>:${distribution_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${distribution_CXXFLAGS}>")
add_link_options(${distribution_LDFLAGS})
