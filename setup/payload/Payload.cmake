# Makes the payload OUT from ITEMS ("name=path" each) staged in STAGE.
file(REMOVE_RECURSE ${STAGE})
file(REMOVE ${OUT})
foreach(item ${ITEMS})
  string(FIND "${item}" "=" at)
  string(SUBSTRING "${item}" 0 ${at} name)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${item}" ${from} -1 path)
  get_filename_component(folder ${STAGE}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${path} ${STAGE}/${name})
endforeach()
# The method is pinned: 7zz picks a machine-dependent executable filter by
# itself, which the reader may not know.
execute_process(COMMAND 7zz a -t7z -m0=LZMA2 -mf=off -mx1 -bso0 -bsp0 ${OUT} ${STAGE}/*
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "7zz could not make the payload ${OUT}")
endif()
