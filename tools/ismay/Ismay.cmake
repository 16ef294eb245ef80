# The picture library Ismay.rcc beside the program (build/app): the artwork
# of artwork/ rendered by rsvg-convert to the sizes the windows show, icons
# packed by ismay_icopack, the whole packed by rcc under the names the loader
# asks for (app/forms/ImageResourceNames.h).
include(${CMAKE_CURRENT_LIST_DIR}/Render.cmake)
find_package(Qt6 REQUIRED COMPONENTS Core)

add_executable(ismay_icopack ${CMAKE_CURRENT_LIST_DIR}/IcoPack.cpp)

set(ismay_art ${CMAKE_CURRENT_LIST_DIR}/artwork)
set(ismay_out ${CMAKE_CURRENT_BINARY_DIR}/ismay)
file(MAKE_DIRECTORY ${ismay_out})
set(ismay_qrc_entries "")
set(ismay_files "")

function(ismay_add name file)
  set(ismay_qrc_entries "${ismay_qrc_entries}    <file alias=\"${name}\">${file}</file>\n"
      PARENT_SCOPE)
  set(ismay_files ${ismay_files} ${file} PARENT_SCOPE)
endfunction()

# ismay_png(NAME SVG WxH): one PNG picture.
function(ismay_png name svg size)
  set(out ${ismay_out}/${name}.png)
  ismay_render(${svg} ${size} ${out})
  ismay_add(${name} ${out})
  set(ismay_qrc_entries ${ismay_qrc_entries} PARENT_SCOPE)
  set(ismay_files ${ismay_files} PARENT_SCOPE)
endfunction()

# ismay_icon(NAME SVG SIZE...): one icon holding every size, drawn for each.
function(ismay_icon name svg)
  get_filename_component(base ${svg} NAME_WE)
  set(pngs "")
  foreach(size ${ARGN})
    set(png ${ismay_out}/${base}-${size}.png)
    ismay_render(${svg} ${size} ${png})
    list(APPEND pngs ${png})
  endforeach()
  set(out ${ismay_out}/${name}.ico)
  add_custom_command(OUTPUT ${out} COMMAND ismay_icopack ${out} ${pngs}
                     DEPENDS ismay_icopack ${pngs} VERBATIM)
  ismay_add(${name} ${out})
  set(ismay_qrc_entries ${ismay_qrc_entries} PARENT_SCOPE)
  set(ismay_files ${ismay_files} PARENT_SCOPE)
endfunction()

# ismay_frames(PREFIX TEMPLATE COUNT WxH): an animation list, entry i drawn
# from the template turned by i * 360 / COUNT degrees, named PREFIX_i_PNG.
function(ismay_frames prefix template count size)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    math(EXPR ANGLE "${index} * 360 / ${count}")
    set(svg ${ismay_out}/${prefix}_${index}.svg)
    configure_file(${template} ${svg} @ONLY)
    ismay_png(${prefix}_${index}_PNG ${svg} ${size})
  endforeach()
  set(ismay_qrc_entries ${ismay_qrc_entries} PARENT_SCOPE)
  set(ismay_files ${ismay_files} PARENT_SCOPE)
endfunction()

# ismay_text(NAME TEXT): a text resource.
function(ismay_text name text)
  set(out ${ismay_out}/${name}.txt)
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}")
  ismay_add(${name} ${out})
  set(ismay_qrc_entries ${ismay_qrc_entries} PARENT_SCOPE)
  set(ismay_files ${ismay_files} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Pictures.cmake)

set(ismay_qrc ${ismay_out}/Ismay.qrc)
file(CONFIGURE OUTPUT ${ismay_qrc}
     CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource>\n${ismay_qrc_entries}  </qresource>\n</RCC>\n")
set(VEXIL_ISMAY_LIBRARY ${CMAKE_BINARY_DIR}/app/Ismay.rcc CACHE INTERNAL "")
# Pictures are packed as they are: PNG does not shrink further.
add_custom_command(OUTPUT ${VEXIL_ISMAY_LIBRARY}
                   COMMAND Qt6::rcc --binary --no-compress -o ${VEXIL_ISMAY_LIBRARY} ${ismay_qrc}
                   DEPENDS ${ismay_qrc} ${ismay_files} VERBATIM)
add_custom_target(Ismay ALL DEPENDS ${VEXIL_ISMAY_LIBRARY})

# The application's icon as the icon theme takes it: the payload's items
# "hicolor/<size>x<size>/apps/vexil.png" and "hicolor/scalable/apps/vexil.svg"
# ("name=path" each), made by the target Ismay.
set(items "hicolor/scalable/apps/vexil.svg=${ismay_app_icon_svg}")
foreach(size ${ismay_app_icon_sizes})
  list(APPEND items "hicolor/${size}x${size}/apps/vexil.png=${ismay_out}/app-icon-${size}.png")
endforeach()
set(VEXIL_APP_ICON_ITEMS ${items} CACHE INTERNAL "")
