# tessary.scr: the Windows program, with its icon, cursor, version and manifest resources.
enable_language(RC)
find_package(Python3 COMPONENTS Interpreter REQUIRED)

set(resource_sources ${PROJECT_SOURCE_DIR}/platform/win32/resources)
set(resource_build ${CMAKE_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${resource_build})

add_custom_command(
  OUTPUT ${resource_build}/tessary.ico ${resource_build}/hand.cur
  COMMAND Python3::Interpreter ${resource_sources}/make_pictures.py icon
          ${resource_sources}/program_icon.txt ${resource_build}/tessary.ico
  COMMAND Python3::Interpreter ${resource_sources}/make_pictures.py cursor
          ${resource_sources}/hand_cursor.txt ${resource_build}/hand.cur
  DEPENDS ${resource_sources}/make_pictures.py ${resource_sources}/program_icon.txt
          ${resource_sources}/hand_cursor.txt
  COMMENT "Drawing the program icon and the hand cursor")

set_source_files_properties(
  ${resource_sources}/tessary.rc PROPERTIES
  OBJECT_DEPENDS
    "${resource_build}/tessary.ico;${resource_build}/hand.cur;${resource_sources}/tessary.manifest")

add_executable(tessary_scr WIN32 ${PROJECT_SOURCE_DIR}/app/main.cpp ${resource_sources}/tessary.rc)
target_include_directories(tessary_scr PRIVATE ${resource_build} ${resource_sources} ${PROJECT_SOURCE_DIR})
target_link_libraries(tessary_scr PRIVATE tessary_core)
set_target_properties(tessary_scr PROPERTIES OUTPUT_NAME tessary SUFFIX .scr
                                             RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
