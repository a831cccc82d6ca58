# The include check's own cases: each crossing planted alone in a scratch tree must fail the check
# with its reason, and a tree of allowed includes must pass.
#   cmake -DCHECK=<check-includes.cmake> -DWORK=<a scratch folder> -P check-includes-test.cmake
cmake_minimum_required(VERSION 3.25)
# file ! the line planted in it ! what the check must say ("" : it must pass)
set(cases
    "platform/portable/gdi/blit.cpp!#include \"../backends/display/x11/connection.h\"!names a backend"
    "platform/portable/window/queue.cpp!#include <X11/Xlib.h>!includes X11's header <X11/Xlib.h>"
    "app/main_proc.cpp!#include \"app/linux/supervisor.h\"!includes the Linux program's"
    "common/rounding.cpp!#include \"platform/portable/runtime/process.h\"!common/ includes"
    "common/rounding.cpp!#include <unistd.h>!includes the system header <unistd.h>"
    "effect/grid.cpp!#include <unistd.h>!includes the system header <unistd.h>"
    "settings/store.cpp!#include \"../platform/portable/registry/tree.h\"!the core includes"
    "platform/win32/dialog.cpp!#include \"platform/portable/gdi/blit.h\"!the Windows layer includes"
    "platform/win32/dialog.cpp!#include <unistd.h>!includes the system header <unistd.h>"
    "platform/portable/gdi/blit.cpp!#include \"app/main_proc.h\"!includes the core's"
    "platform/portable/gdi/blit.cpp!#include <gtk/gtk.h>!includes GTK's header"
    "platform/portable/backends/display/x11/monitors.cpp!#include <gtk/gtk.h>!includes GTK's header"
    "platform/portable/backends/display/wayland/capture.cpp!#include <X11/Xlib.h>!includes X11's header"
    "tests/unit/anything_test.cpp!#include \"platform/portable/backends/display/x11/connection.h\"!"
    "app/linux/main.cpp!#include \"platform/portable/backends/display/x11/x11_display.h\"!"
    "platform/portable/backends/display/x11/monitors.cpp!#include <X11/extensions/Xrandr.h>!"
    "platform/portable/backends/display/wayland/capture.cpp!#include <gio/gio.h>!"
    "platform/portable/registry/machine.cpp!#include <unistd.h>!"
    "platform/win32/dialog.cpp!#include <windows.h>!"
    "common/rounding.cpp!#include \"platform/runtime.h\"!"
    "app/main_proc.cpp!#include \"effect/grid.h\"!")
set(failures "")
set(number 0)
foreach(case IN LISTS cases)
  math(EXPR number "${number} + 1")
  string(REPLACE "!" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 2)
    list(GET fields 2 expected)
  endif()
  set(tree ${WORK}/case-${number})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${tree} -P ${CHECK} RESULT_VARIABLE status
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  # CMake folds long messages.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      list(APPEND failures "${file} with ${line} is allowed, but the check said: ${said}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "${file} with ${line} went through")
  else()
    string(FIND "${said}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${file} with ${line}: expected \"${expected}\", the check said: ${said}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "the include check is wrong:\n${report}")
endif()
message(STATUS "${number} planted cases judged as they should be")
