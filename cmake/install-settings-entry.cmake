# Run at install time: installs the settings entry with the installed program's full path as
# its Exec and TryExec (KWin grants its screenshots by that path, and skips an entry whose
# TryExec is not found), whatever the prefix, a package's or a hand install's. Set before: tessary_entry (the source), tessary_entry_folder and
# tessary_program (paths under the prefix).
set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(READ "${tessary_entry}" entry)
foreach(key Exec TryExec)
  string(REPLACE "\n${key}=/usr/bin/tessary" "\n${key}=${CMAKE_INSTALL_PREFIX}/${tessary_program}"
                 entry "${entry}")
endforeach()
get_filename_component(name "${tessary_entry}" NAME)
file(MAKE_DIRECTORY "${installed}/${tessary_entry_folder}")
file(WRITE "${installed}/${tessary_entry_folder}/${name}" "${entry}")
file(CHMOD "${installed}/${tessary_entry_folder}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE
     GROUP_READ WORLD_READ)
message(STATUS "Installing: ${installed}/${tessary_entry_folder}/${name}")
