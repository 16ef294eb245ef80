# Makes the payload OUT from ITEMS ("name=path" each) staged in STAGE. With
# OBJCOPY and DEBUG, a program or module goes in without its debug
# information, which stays in the build as DEBUG/<name>.debug, named by the
# shipped file's debug link.
file(REMOVE_RECURSE ${STAGE})
file(REMOVE ${OUT})
if(OBJCOPY AND DEBUG)
  file(REMOVE_RECURSE ${DEBUG})
endif()
foreach(item ${ITEMS})
  string(FIND "${item}" "=" at)
  string(SUBSTRING "${item}" 0 ${at} name)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${item}" ${from} -1 path)
  get_filename_component(folder ${STAGE}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(READ ${path} magic LIMIT 4 HEX)
  if(OBJCOPY AND DEBUG AND magic STREQUAL "7f454c46")
    set(debug ${DEBUG}/${name}.debug)
    get_filename_component(debug_folder ${debug} DIRECTORY)
    file(MAKE_DIRECTORY ${debug_folder})
    execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${path} ${debug} RESULT_VARIABLE kept)
    execute_process(COMMAND ${OBJCOPY} --strip-debug --add-gnu-debuglink=${debug} ${path}
                            ${STAGE}/${name} RESULT_VARIABLE stripped)
    if(NOT kept EQUAL 0 OR NOT stripped EQUAL 0)
      message(FATAL_ERROR "${OBJCOPY} could not part ${path} from its debug information")
    endif()
  else()
    file(COPY_FILE ${path} ${STAGE}/${name})
  endif()
endforeach()
# The method is pinned: 7zz picks a machine-dependent executable filter by
# itself, which the reader may not know. Each item is a block of its own
# (not solid): the installer extracts item by item, and every extraction
# from one solid block decoded all the items before its own.
execute_process(COMMAND 7zz a -t7z -m0=LZMA2 -mf=off -mx1 -ms=off -bso0 -bsp0 ${OUT} ${STAGE}/*
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "7zz could not make the payload ${OUT}")
endif()
