# Install rules and packages. Windows: a zip of tessary.scr with a short text on installing it,
# and an installer that puts it into the system folder and selects it. Linux: the program as a
# command and as an XScreenSaver hack, its hack description, desktop entries, icon and manual
# page, and a Debian package of all of it.
include(GNUInstallDirs)

# The release as the program's version resource names it; Debian orders "~b2" before the final.
set(TESSARY_RELEASE 1.0b2)
set(TESSARY_DEBIAN_VERSION 1.0~b2)

set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR Merrowin)
set(CPACK_PACKAGE_VERSION ${TESSARY_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver that cuts the desktop into drifting blocks")
set(CPACK_PACKAGE_HOMEPAGE_URL "http://www.screentessary.com/")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES TRUE)
set(packaging_sources ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_build ${CMAKE_BINARY_DIR}/packaging)

if(WIN32)
  install(TARGETS tessary_scr RUNTIME DESTINATION .)
  # Read in Notepad on any Windows: CRLF line ends.
  configure_file(${packaging_sources}/windows/INSTALL.txt ${packaging_build}/INSTALL.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${packaging_build}/INSTALL.txt DESTINATION .)

  set(CPACK_GENERATOR "ZIP;NSIS")
  set(CPACK_PACKAGE_FILE_NAME tessary-${TESSARY_RELEASE}-win32)
  # The installer script is our own (packaging/windows/NSIS.template.in), not CPack's wizard:
  # the saver belongs in the system folder, not in a program folder of its own.
  set(CPACK_MODULE_PATH ${packaging_sources}/windows)
  set(CPACK_TESSARY_ICON ${CMAKE_BINARY_DIR}/resources/tessary.ico)
  # The installer's version resource takes four numbers: those of the program's own.
  set(CPACK_TESSARY_VERSION_QUAD 1.0.0.2)
  # The picture of the welcome and finish pages, drawn from the program's icon.
  set(CPACK_TESSARY_WIZARD_BITMAP ${packaging_build}/wizard.bmp)
  set(icon_map ${PROJECT_SOURCE_DIR}/platform/win32/resources/program_icon.txt)
  add_custom_command(
    OUTPUT ${CPACK_TESSARY_WIZARD_BITMAP}
    COMMAND Python3::Interpreter ${packaging_sources}/windows/make_wizard_bitmap.py ${icon_map}
            ${CPACK_TESSARY_WIZARD_BITMAP}
    DEPENDS ${packaging_sources}/windows/make_wizard_bitmap.py ${icon_map}
            ${PROJECT_SOURCE_DIR}/platform/win32/resources/make_pictures.py
    VERBATIM)
  add_custom_target(tessary_wizard_bitmap ALL DEPENDS ${CPACK_TESSARY_WIZARD_BITMAP})
  set(CPACK_TESSARY_DISPLAY_NAME "Screen Tessary")
else()
  if(TARGET tessary)
    # One program: the command, and a link to it where XScreenSaver looks for its hacks (the
    # daemon starts the hack through the link).
    install(TARGETS tessary RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(hack_folder ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
    file(RELATIVE_PATH hack_link_target /${hack_folder} /${CMAKE_INSTALL_BINDIR}/tessary)
    install(CODE "set(tessary_strip \"${CMAKE_STRIP}\")
      set(tessary_program \"${CMAKE_INSTALL_BINDIR}/tessary\")
      set(tessary_hack \"${hack_folder}/tessary\")
      set(tessary_hack_target \"${hack_link_target}\")")
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install-hack-link.cmake)
  endif()

  # The screensaver entry names the program without a folder: the same build is installed under
  # /usr/local by hand and under /usr as a package, and bin/ is on the path in both. The
  # settings entry's Exec is the installed program's full path, as KWin asks of the program it
  # grants its screenshots to.
  install(FILES ${packaging_sources}/linux/tessary.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
  install(FILES ${packaging_sources}/linux/tessary.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
  install(CODE "set(tessary_entry \"${packaging_sources}/linux/tessary-settings.desktop\")
    set(tessary_entry_folder \"${CMAKE_INSTALL_DATADIR}/applications\")
    set(tessary_program \"${CMAKE_INSTALL_BINDIR}/tessary\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/install-settings-entry.cmake)
  # `tessary --idle 300` at login, off (Hidden) until the user's own copy turns it on. Where the
  # desktops look for it, whatever the prefix.
  install(FILES ${packaging_sources}/linux/tessary-idle.desktop DESTINATION /etc/xdg/autostart)
  file(WRITE ${packaging_build}/conffiles "/etc/xdg/autostart/tessary-idle.desktop\n")

  # The icon in the desktop's icon theme, drawn from the program's own pixel map at whole
  # multiples of its 32 pixels, and at half of them.
  set(icon_sizes 16 32 64 128 256)
  set(icon_maps ${PROJECT_SOURCE_DIR}/platform/win32/resources)
  set(icons)
  foreach(size ${icon_sizes})
    list(APPEND icons ${packaging_build}/icons/${size}x${size}/tessary.png)
  endforeach()
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_custom_command(
    OUTPUT ${icons}
    COMMAND Python3::Interpreter ${packaging_sources}/linux/make_icons.py
            ${icon_maps}/program_icon.txt ${packaging_build}/icons ${icon_sizes}
    DEPENDS ${packaging_sources}/linux/make_icons.py ${icon_maps}/make_pictures.py
            ${icon_maps}/program_icon.txt
    COMMENT "Drawing the program icon for the icon theme")
  foreach(size ${icon_sizes})
    install(FILES ${packaging_build}/icons/${size}x${size}/tessary.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()

  # Manual page and change log are installed compressed, as Debian's policy asks; -n keeps the
  # time stamp out, so that the same sources give the same package.
  set(gzipped)
  foreach(text linux/tessary.1 linux/changelog)
    get_filename_component(name ${text} NAME)
    add_custom_command(
      OUTPUT ${packaging_build}/${name}.gz
      COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${packaging_sources}/${text}
              ${packaging_build}/${name}.gz
      DEPENDS ${packaging_sources}/${text}
      VERBATIM)
    list(APPEND gzipped ${packaging_build}/${name}.gz)
  endforeach()
  add_custom_target(tessary_packaging_data ALL DEPENDS ${gzipped} ${icons})
  install(FILES ${packaging_build}/tessary.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging_sources}/linux/copyright ${packaging_build}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessary)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION ${TESSARY_DEBIAN_VERSION})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Merrowin <tessary@screentessary.com>")
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
  # The image loader that gives the hack the picture the user chose.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xscreensaver-data)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_build}/conffiles)
  # The summary above is its first line.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Screen Tessary takes a picture of the desktop, cuts it into a grid of outlined
blocks and lets them drift and bounce across the screen until a key or the
mouse ends it. It runs on its own or as a hack of XScreenSaver; a small dialog
sets the number of block columns.")
endif()

include(CPack)
