# Fails when an include crosses a layer the map (docs/internals.md) forbids:
# - the core (app/ but app/linux/, effect/, settings/) includes only the C++ library, platform/*.h,
#   common/ and its own headers, never a system header;
# - platform/win32/ includes nothing of platform/portable/, and platform/ nothing of the core;
# - nothing outside platform/portable/backends/ includes a backend, except the places that choose
#   backends: app/linux/, tests/, bench/.
#   cmake -DSOURCE=<the repository> -P check-includes.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/app/*.cpp ${SOURCE}/app/*.h
     ${SOURCE}/effect/*.cpp ${SOURCE}/effect/*.h ${SOURCE}/settings/*.cpp ${SOURCE}/settings/*.h
     ${SOURCE}/common/*.cpp ${SOURCE}/common/*.h ${SOURCE}/platform/*.cpp ${SOURCE}/platform/*.h)
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  string(REGEX MATCH "^(app|effect|settings)/" in_core "${source}")
  if(source MATCHES "^app/linux/")
    set(in_core "")
  endif()
  foreach(line IN LISTS includes)
    string(REGEX MATCH "(<[^>]*>|\"[^\"]*\")" included "${line}")
    if(in_core)
      if(included MATCHES "^<.*[./].*>$")
        list(APPEND faults "${source}: the core includes the system header ${included}")
      elseif(included MATCHES "^\"" AND NOT included MATCHES
                                          "^\"(platform/[^/]+|common/.+|app/.+|effect/.+|settings/.+)\"$")
        list(APPEND faults "${source}: the core includes ${included}")
      endif()
    endif()
    if(source MATCHES "^platform/win32/" AND included MATCHES "^\"platform/portable/")
      list(APPEND faults "${source}: the Windows layer includes ${included}")
    endif()
    if(source MATCHES "^platform/" AND included MATCHES "^\"(app|effect|settings)/")
      list(APPEND faults "${source}: the platform layer includes the core's ${included}")
    endif()
    if(included MATCHES "^\"platform/portable/backends/" AND NOT source MATCHES
                                                               "^(platform/portable/backends|app/linux)/")
      list(APPEND faults "${source}: names a backend: ${included}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "includes that cross the layers:\n${report}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep to their layers")
