# The browser build (emcmake): the machine, the system, the runner and the page's glue
# compiled to WebAssembly with the program's binding, with none of the host libraries (no
# SDL, PNG, GIF or AdPlug). The page (index.html and its script and style) is copied
# beside the output.
set(EGATORUS_WEB_OUT "${CMAKE_BINARY_DIR}/../web" CACHE PATH "Where the page is put")
# ASYNCIFY: the machine gives the browser its turn from inside the run (see glue.cpp).
set(EGATORUS_WEB_ASYNCIFY ON CACHE BOOL "Yield to the browser with ASYNCIFY")

file(GLOB_RECURSE PC_SOURCES CONFIGURE_DEPENDS src/pc/*.cpp)
list(REMOVE_ITEM PC_SOURCES ${CMAKE_SOURCE_DIR}/src/pc/opl.cpp ${CMAKE_SOURCE_DIR}/src/pc/player.cpp)
set(SYSTEM_SOURCES)
foreach(dir ${SYSTEM_FOLDERS})
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS src/${dir}/*.cpp)
  list(APPEND SYSTEM_SOURCES ${dir_sources})
endforeach()

# The machine stops a program by unwinding its stack.
# WebAssembly's own exceptions are faster, but this emscripten's ASYNCIFY pass cannot take them.
set(EGATORUS_WEB_EH -fexceptions CACHE STRING "How C++ exceptions are compiled")
set(WEB_FLAGS ${EGATORUS_WEB_EH})
# The runner and what it reads the bus with; the outputs of files stay native.
file(GLOB RUN_SOURCES CONFIGURE_DEPENDS src/host/run/*.cpp src/host/views/*.cpp)
add_executable(egatorus_web ${PC_SOURCES} ${SYSTEM_SOURCES} ${RUN_SOURCES} src/host/web/glue.cpp
  src/host/outputs/hash.cpp src/host/outputs/scale.cpp src/app/program.cpp src/app/web.cpp)
target_include_directories(egatorus_web PRIVATE src)
target_compile_options(egatorus_web PRIVATE ${WEB_FLAGS})
target_link_options(egatorus_web PRIVATE ${WEB_FLAGS}
  -sMODULARIZE=1 -sEXPORT_NAME=createEgatorus -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web,node
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString)
if(EGATORUS_WEB_ASYNCIFY)
  target_link_options(egatorus_web PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536)
  target_compile_definitions(egatorus_web PRIVATE EGATORUS_WEB_ASYNCIFY=1)
endif()
include(src/host/web/asyncify.cmake)
set_target_properties(egatorus_web PROPERTIES OUTPUT_NAME egatorus RUNTIME_OUTPUT_DIRECTORY ${EGATORUS_WEB_OUT})

# Copied whenever they change, whether or not the module is linked again.
set(page_files)
foreach(page index.html page.js page.css)
  add_custom_command(OUTPUT ${EGATORUS_WEB_OUT}/${page} DEPENDS ${CMAKE_SOURCE_DIR}/src/host/web/${page}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/host/web/${page} ${EGATORUS_WEB_OUT}/${page})
  list(APPEND page_files ${EGATORUS_WEB_OUT}/${page})
endforeach()
add_custom_target(egatorus_page ALL DEPENDS ${page_files})
