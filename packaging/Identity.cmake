# The desktop identity shared by the window and the installed files: the application id that
# names the desktop entry, the metainfo and the icons, and the icon rendered from its SVG.
set(ENCLAVE_APP_ID "net.enclavesim.Enclave")
set(ENCLAVE_ICON_SVG "${CMAKE_CURRENT_LIST_DIR}/enclave.svg")
set(ENCLAVE_ICON_SIZES 16 32 48 64 128 256)
# The PNGs land here as <size>x<size>/<id>.png, the layout of the hicolor theme.
set(ENCLAVE_ICON_DIR "${PROJECT_BINARY_DIR}/icons")

# Renders the icon at every size and builds the PNGs into Target as the resources
# :/icons/<size>x<size>/<id>.png. Call it once, from the directory that defines Target: the
# commands that render the PNGs live there, and the installed icons are the same files.
function(enclave_add_icon_resources Target)
  find_program(ENCLAVE_RSVG_CONVERT rsvg-convert REQUIRED)
  set(Pngs)
  foreach(Size IN LISTS ENCLAVE_ICON_SIZES)
    set(Png "${ENCLAVE_ICON_DIR}/${Size}x${Size}/${ENCLAVE_APP_ID}.png")
    add_custom_command(
      OUTPUT "${Png}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${ENCLAVE_ICON_DIR}/${Size}x${Size}"
      COMMAND "${ENCLAVE_RSVG_CONVERT}" --width ${Size} --height ${Size} --output "${Png}"
              "${ENCLAVE_ICON_SVG}"
      DEPENDS "${ENCLAVE_ICON_SVG}"
      COMMENT "Rendering the ${Size} px icon"
      VERBATIM)
    list(APPEND Pngs "${Png}")
  endforeach()
  qt_add_resources(${Target} enclave_icon PREFIX "/icons" BASE "${ENCLAVE_ICON_DIR}" FILES ${Pngs})
endfunction()
