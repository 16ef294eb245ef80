# The page pictures of the setup programs, which each program carries among
# its own resources (vexil_resources): the welcome page's side picture and
# the header of the other pages; the installer's under "IMG_LEFT" and
# "IMG_TOP", the uninstaller's, in its own colours and with the cloud's
# arrow pointing up, under "IMG_LEFT_UN" and "IMG_TOP_UN". Their sizes are
# the page controls' (setup/windows/SetupPageForms.h). Gives the target
# setup_pictures and the resource lists (name file ...)
# VEXIL_INSTALLER_PICTURES and VEXIL_UNINSTALLER_PICTURES.
include(${CMAKE_CURRENT_LIST_DIR}/Render.cmake)
set(setup_pictures_art ${CMAKE_CURRENT_LIST_DIR}/artwork)
set(setup_pictures_out ${CMAKE_CURRENT_BINARY_DIR}/pictures)
file(MAKE_DIRECTORY ${setup_pictures_out})
set(setup_picture_files "")

# setup_pictures(VAR SUFFIX TOP BOTTOM TINT MARK_PATH HEADER_MARK_PATH): one
# program's pair into VAR, drawn in its colours (the side's band from TOP to
# BOTTOM, the header's wash into TINT) with its arrows.
function(setup_pictures var suffix TOP BOTTOM TINT MARK_PATH HEADER_MARK_PATH)
  set(pictures "")
  set(files ${setup_picture_files})
  foreach(picture "LEFT;side;164x313" "TOP;header;497x57")
    list(GET picture 0 kind)
    list(GET picture 1 art)
    list(GET picture 2 size)
    set(name IMG_${kind}${suffix})
    set(svg ${setup_pictures_out}/${name}.svg)
    set(png ${setup_pictures_out}/${name}.png)
    configure_file(${setup_pictures_art}/setup-${art}.svg.in ${svg} @ONLY)
    ismay_render(${svg} ${size} ${png})
    list(APPEND pictures ${name} ${png})
    list(APPEND files ${png})
  endforeach()
  set(${var} ${pictures} PARENT_SCOPE)
  set(setup_picture_files ${files} PARENT_SCOPE)
endfunction()

setup_pictures(VEXIL_INSTALLER_PICTURES "" "#3a7cc4" "#1f5290" "#dce9f7"
               "M77 94l14 18 14-18" "M461 29l5 6 5-6")
setup_pictures(VEXIL_UNINSTALLER_PICTURES "_UN" "#8795a3" "#4f5b67" "#e3e7eb"
               "M77 112l14-18 14 18" "M461 35l5-6 5 6")
add_custom_target(setup_pictures DEPENDS ${setup_picture_files})
