# Fails when an include crosses a layer the map (docs/internals.md) forbids. Quoted includes are
# read as the compiler finds them: beside the including file first, then from the repository's
# top, so a relative path is judged by where it leads.
# - The core (app/ but app/linux/, effect/, settings/) includes the C++ library, platform/*.h,
#   common/ and its own headers; common/ the C++ library, platform/*.h and common/. Neither
#   includes a system header.
# - Nothing outside app/linux/ includes app/linux/: the entry point is nobody's library.
# - platform/ includes nothing of the core; platform/win32/ nothing of platform/portable/.
# - Nothing outside platform/portable/backends/ includes a backend, except app/linux/, the one
#   program that chooses them (tests/ and bench/ are not read here).
# - System headers only where a layer may use them: Windows' in platform/win32/; the C and POSIX
#   headers in platform/portable/; a library's own only in the backend that speaks to it (X11 in
#   the x11 display and the displays' shared key names, Wayland's and xkbcommon's in the wayland
#   display, GTK's in the GTK toolkit, GLib's and GIO's there and in the wayland display).
#   cmake -DSOURCE=<the repository> -P check-includes.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/app/*.cpp ${SOURCE}/app/*.h
     ${SOURCE}/effect/*.cpp ${SOURCE}/effect/*.h ${SOURCE}/settings/*.cpp ${SOURCE}/settings/*.h
     ${SOURCE}/common/*.cpp ${SOURCE}/common/*.h ${SOURCE}/platform/*.cpp ${SOURCE}/platform/*.h)

set(backends "platform/portable/backends")
# family ! what its headers look like ! the folders that may include them
set(system_families
    "Windows!^<(windows|shellapi|commctrl|windowsx)\\.h>$!^platform/win32/"
    "X11!^<X11/!^${backends}/display/(x11|common)/"
    "Wayland!^<(wayland-[^>]*|xkbcommon/[^>]*|linux/input[^>]*)>$!^${backends}/display/wayland/"
    "GTK!^<(gtk|gdk)/!^${backends}/toolkit/gtk/"
    "GLib!^<(glib|gio|glib-object)[/.]!^${backends}/(toolkit/gtk|display/wayland)/")

# Where a quoted include leads, as a path from the repository's top.
function(resolve source included result)
  get_filename_component(folder ${source} DIRECTORY)
  set(beside "${folder}/${included}")
  cmake_path(NORMAL_PATH beside)
  if(included MATCHES "^\\.\\.?/" OR EXISTS ${SOURCE}/${beside})
    set(${result} ${beside} PARENT_SCOPE)
  else()
    set(path ${included})
    cmake_path(NORMAL_PATH path)
    set(${result} ${path} PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  string(REGEX MATCH "^(app|effect|settings)/" in_core "${source}")
  if(source MATCHES "^app/linux/")
    set(in_core "")
  endif()
  foreach(line IN LISTS includes)
    string(REGEX MATCH "(<[^>]*>|\"[^\"]*\")" written "${line}")
    if(written MATCHES "^<")
      # The C++ library's headers have neither a dot nor a slash.
      if(NOT written MATCHES "[./]")
        continue()
      endif()
      if(in_core OR source MATCHES "^(common|app/linux)/" OR source MATCHES "^platform/[^/]+$")
        list(APPEND faults "${source}: includes the system header ${written}")
        continue()
      endif()
      set(family_found "")
      foreach(family IN LISTS system_families)
        string(REPLACE "!" ";" fields "${family}")
        list(GET fields 0 name)
        list(GET fields 1 looks)
        list(GET fields 2 where)
        if(written MATCHES "${looks}")
          set(family_found ${name})
          if(NOT source MATCHES "${where}")
            list(APPEND faults "${source}: includes ${name}'s header ${written}")
          endif()
        endif()
      endforeach()
      if(NOT family_found AND NOT source MATCHES "^platform/portable/")
        list(APPEND faults "${source}: includes the system header ${written}")
      endif()
      continue()
    endif()
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" path "${written}")
    resolve(${source} ${path} included)
    if(in_core AND NOT included MATCHES "^(platform/[^/]+|common/.+|app/.+|effect/.+|settings/.+)$")
      list(APPEND faults "${source}: the core includes ${written} (${included})")
    endif()
    if(source MATCHES "^common/" AND NOT included MATCHES "^(platform/[^/]+|common/.+)$")
      list(APPEND faults "${source}: common/ includes ${written} (${included})")
    endif()
    if(included MATCHES "^app/linux/" AND NOT source MATCHES "^app/linux/")
      list(APPEND faults "${source}: includes the Linux program's ${written} (${included})")
    endif()
    if(source MATCHES "^platform/win32/" AND included MATCHES "^platform/portable/")
      list(APPEND faults "${source}: the Windows layer includes ${written} (${included})")
    endif()
    if(source MATCHES "^platform/" AND included MATCHES "^(app|effect|settings)/")
      list(APPEND faults "${source}: the platform layer includes the core's ${written}")
    endif()
    if(included MATCHES "^${backends}/" AND NOT source MATCHES "^(${backends}|app/linux)/")
      list(APPEND faults "${source}: names a backend: ${written} (${included})")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" report)
  message(FATAL_ERROR "includes that cross the layers:\n${report}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep to their layers")
