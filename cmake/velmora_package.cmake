# Install rules and the Debian package. `cmake --preset package && cmake --build build/package &&
# (cd build/package && cpack)` makes build/package/velmora_<version>-1_<arch>.deb; scripts/test-package
# installs it into an empty root and plays it from there.
#
# Layout (prefix /usr): the game in games/ (Debian keeps games there), the server and the economy
# tools in bin/ (anyone may run them by hand, e.g. as a local test server; they need no privilege), the
# data in share/velmora/ where the programs look beside their own folder (the economy tools' player
# model in share/velmora/economy), a menu entry and hicolor icons, the system service with its
# sysusers entry, and its settings in /etc/velmora.

include(GNUInstallDirs)
set(VELMORA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION games)
endif()
if(TARGET velmora-redeem-server)
  install(TARGETS velmora-redeem-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The economy tools, for operators checking a document before they upload it to the console.
if(TARGET velmora_economy)
  install(TARGETS velmora_economy RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Their player model (Configs/players.json) is one of the assets below.

install(DIRECTORY ${VELMORA_ASSET_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/assets)
# The build's generated pictures, sounds and text table, without the tools' stamp files.
install(DIRECTORY ${VELMORA_GENERATED_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/generated
  PATTERN ".*.stamp" EXCLUDE PATTERN "*.tmp" EXCLUDE)

# The menu entry and its icon: one drawing, kept as SVG for scalable themes and rasterised by the
# art tool at the sizes the hicolor theme wants.
install(FILES ${VELMORA_PACKAGING_DIR}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(velmora_icon_svg_dir ${PROJECT_BINARY_DIR}/packaging/icon-svg)
set(velmora_icon_png_dir ${PROJECT_BINARY_DIR}/packaging/icons)
set(velmora_icon_svgs)
foreach(ICON_SIZE 48 64 128 256)
  configure_file(${VELMORA_PACKAGING_DIR}/velmora.svg.in ${velmora_icon_svg_dir}/${ICON_SIZE}x${ICON_SIZE}/apps/velmora.svg @ONLY)
  list(APPEND velmora_icon_svgs ${velmora_icon_svg_dir}/${ICON_SIZE}x${ICON_SIZE}/apps/velmora.svg)
endforeach()
install(FILES ${velmora_icon_svg_dir}/256x256/apps/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
if(TARGET velmora_raster_art)
  add_custom_command(
    OUTPUT ${velmora_icon_png_dir}/.icons.stamp
    COMMAND velmora_raster_art ${velmora_icon_svg_dir} ${velmora_icon_png_dir} ${velmora_icon_png_dir}/.icons.stamp
    DEPENDS velmora_raster_art ${velmora_icon_svgs}
    COMMENT "Rasterising the menu icon"
    VERBATIM)
  add_custom_target(velmora_menu_icons ALL DEPENDS ${velmora_icon_png_dir}/.icons.stamp)
  install(DIRECTORY ${velmora_icon_png_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
    FILES_MATCHING PATTERN "*.png")
endif()

# The reference server as a system service: its user (sysusers.d; the maintainer scripts make it),
# its unit, and its settings under /etc. Its key is not shipped: the postinst makes one per machine.
install(FILES ${VELMORA_PACKAGING_DIR}/velmora-redeem-server.service DESTINATION /lib/systemd/system)
install(FILES ${VELMORA_PACKAGING_DIR}/velmora-redeem-server.sysusers DESTINATION lib/sysusers.d
  RENAME velmora-redeem-server.conf)
# Shipped readable like any conffile; the postinst narrows it to 0640 root:velmora-redeem.
install(FILES ${VELMORA_PACKAGING_DIR}/redeem-server.conf DESTINATION /etc/velmora)
install(FILES ${VELMORA_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
install(FILES ${VELMORA_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME velmora)

# Manual pages and the Debian changelog, compressed as Debian wants them (-n: no time stamp inside).
set(velmora_gzipped)
foreach(pair "velmora.6|${CMAKE_INSTALL_MANDIR}/man6|velmora.6.gz"
             "velmora-redeem-server.1|${CMAKE_INSTALL_MANDIR}/man1|velmora-redeem-server.1.gz"
             "velmora-economy.1|${CMAKE_INSTALL_MANDIR}/man1|velmora-economy.1.gz"
             "changelog|${CMAKE_INSTALL_DATADIR}/doc/velmora|changelog.Debian.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 src)
  list(GET pair 1 dest)
  list(GET pair 2 out)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/packaging/${out}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${VELMORA_PACKAGING_DIR}/${src} ${PROJECT_BINARY_DIR}/packaging/${out}
    DEPENDS ${VELMORA_PACKAGING_DIR}/${src}
    VERBATIM)
  list(APPEND velmora_gzipped ${PROJECT_BINARY_DIR}/packaging/${out})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${out} DESTINATION ${dest})
endforeach()
add_custom_target(velmora_package_docs ALL DEPENDS ${velmora_gzipped})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <packages@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual billiards game with a cash-out reward layer")
set(CPACK_PACKAGE_DESCRIPTION "Velmora is a billiards game of short levels: aim, set the spin and
pot the balls before the shots run out. Rewards, coin pickups and withdrawal
offers come from an economy server; the game starts a bundled reference server
on loopback by itself.
.
The package also holds that reference server as a system service
(velmora-redeem-server), installed but not enabled.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts are read by path (platform/render/fonts.cpp), so no library dependency brings them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "adduser, fonts-dejavu-core, fonts-wqy-microhei, fonts-tlwg-loma-ttf | fonts-tlwg-loma-otf")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${VELMORA_PACKAGING_DIR}/postinst ${VELMORA_PACKAGING_DIR}/prerm ${VELMORA_PACKAGING_DIR}/postrm
  ${VELMORA_PACKAGING_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
