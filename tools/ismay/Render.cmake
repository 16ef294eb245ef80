# ismay_render(SVG WxH OUT): a build rule that renders the SVG artwork at
# WxH (or W alone for a square) into the PNG OUT with rsvg-convert.
include_guard(GLOBAL)
find_program(VEXIL_RSVG_CONVERT rsvg-convert REQUIRED)

function(ismay_render svg size out)
  string(REPLACE "x" ";" wh ${size})
  list(LENGTH wh parts)
  if(parts EQUAL 1)
    list(APPEND wh ${size})
  endif()
  list(GET wh 0 w)
  list(GET wh 1 h)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${VEXIL_RSVG_CONVERT} -w ${w} -h ${h} -o ${out} ${svg}
                     DEPENDS ${svg} VERBATIM)
endfunction()
