# Run at install time after the program is installed: strips it as Debian does (CMake's strip
# leaves the compiler's .comment and the bare .note) and makes the hack's place a link to it.
# Set before: tessary_strip, tessary_program, tessary_hack (paths under the prefix) and
# tessary_hack_target (the link's text).
set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND "${tessary_strip}" --remove-section=.comment --remove-section=.note
                          --strip-unneeded "${installed}/${tessary_program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
get_filename_component(hack_folder "${installed}/${tessary_hack}" DIRECTORY)
file(MAKE_DIRECTORY "${hack_folder}")
file(CREATE_LINK "${tessary_hack_target}" "${installed}/${tessary_hack}" SYMBOLIC)
message(STATUS "Installing: ${installed}/${tessary_hack} -> ${tessary_hack_target}")
