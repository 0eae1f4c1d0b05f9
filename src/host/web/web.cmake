# The browser build (emcmake): the machine, the system, the runner and the page's glue
# compiled to WebAssembly with the program's binding, with none of the host libraries (no
# SDL, PNG or GIF). The FM chip's synthesis is the native program's, the library's Nuked
# OPL3 core, compiled here from the library's source (scripts/deps.sh fm-source). The page
# (index.html, its scripts and style) and the song are copied beside the output.
set(EGATORUS_WEB_OUT "${CMAKE_BINARY_DIR}/../web" CACHE PATH "Where the page is put")
# ASYNCIFY: the machine gives the browser its turn from inside the run (see glue.cpp).
set(EGATORUS_WEB_ASYNCIFY ON CACHE BOOL "Yield to the browser with ASYNCIFY")

set(EGATORUS_FM_SOURCE "" CACHE PATH "The FM library's unpacked source (scripts/deps.sh fm-source)")
if(NOT EXISTS "${EGATORUS_FM_SOURCE}/src/nukedopl.c")
  message(FATAL_ERROR "EGATORUS_FM_SOURCE (${EGATORUS_FM_SOURCE}) holds no FM library source: "
                      "make web fetches it (scripts/deps.sh fm-source)")
endif()
# The emulator and the one class of the library that wraps it, under the names the
# library installs its headers by (adplug/nemuopl.h).
enable_language(C)
set(FM_INCLUDE ${CMAKE_BINARY_DIR}/fm-include)
foreach(header nemuopl.h opl.h)
  configure_file(${EGATORUS_FM_SOURCE}/src/${header} ${FM_INCLUDE}/adplug/${header} COPYONLY)
endforeach()
add_library(egafm STATIC ${EGATORUS_FM_SOURCE}/src/nemuopl.cpp ${EGATORUS_FM_SOURCE}/src/nukedopl.c)
target_include_directories(egafm PUBLIC ${FM_INCLUDE})

file(GLOB_RECURSE PC_SOURCES CONFIGURE_DEPENDS src/pc/*.cpp)
set(SYSTEM_SOURCES)
foreach(dir ${SYSTEM_FOLDERS})
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS src/${dir}/*.cpp)
  list(APPEND SYSTEM_SOURCES ${dir_sources})
endforeach()

# The machine stops a program by unwinding its stack.
# WebAssembly's own exceptions are faster, but this emscripten's ASYNCIFY pass cannot take
# them in a function of the sleep's chain, and the machine's run, which catches the stop,
# is one.
set(EGATORUS_WEB_EH -fexceptions CACHE STRING "How C++ exceptions are compiled")
# What every browser that runs the page has had since 2021 (and Node since 16.4): 128-bit
# vectors, which the adapter's scan-out compares and copies lines with (without them each
# sixteen-byte value is sixteen bytes one by one); memory.copy and memory.fill for memcpy
# and memset; float-to-integer conversions without range checks around each; sign
# extension in one instruction.
set(EGATORUS_WEB_FEATURES -msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext
    CACHE STRING "The WebAssembly features the page is built for")
set(WEB_FLAGS ${EGATORUS_WEB_EH} ${EGATORUS_WEB_FEATURES})
# The FM chip's synthesis is a sample's worth of 16-bit arithmetic 49,716 times a second:
# built for the same features, and with the module's link-time optimisation.
target_compile_options(egafm PRIVATE ${EGATORUS_WEB_FEATURES} -flto)
# The runner and what it reads the bus with; the outputs of files stay native.
file(GLOB RUN_SOURCES CONFIGURE_DEPENDS src/host/run/*.cpp src/host/views/*.cpp)
add_executable(egatorus_web ${PC_SOURCES} ${SYSTEM_SOURCES} ${RUN_SOURCES} src/host/web/glue.cpp
  src/host/web/sound_glue.cpp src/host/outputs/crt.cpp src/host/outputs/hash.cpp src/host/outputs/scale.cpp src/app/program.cpp
  src/app/web.cpp)
target_include_directories(egatorus_web PRIVATE src)
target_link_libraries(egatorus_web PRIVATE egafm)
target_compile_options(egatorus_web PRIVATE ${WEB_FLAGS})
target_link_options(egatorus_web PRIVATE ${WEB_FLAGS}
  -sMODULARIZE=1 -sEXPORT_NAME=createEgatorus -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web,node
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS)
if(EGATORUS_WEB_ASYNCIFY)
  target_link_options(egatorus_web PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536)
  target_compile_definitions(egatorus_web PRIVATE EGATORUS_WEB_ASYNCIFY=1)
endif()
include(src/host/web/asyncify.cmake)
set_target_properties(egatorus_web PROPERTIES OUTPUT_NAME egatorus RUNTIME_OUTPUT_DIRECTORY ${EGATORUS_WEB_OUT})

# The page's files and the song beside the module, copied again whenever one changes.
set(PAGE_FILES)
foreach(page src/host/web/index.html src/host/web/page.js src/host/web/page.css src/host/web/sound.js
        src/host/web/sound-worklet.js assets/music/egatorus.d00)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${EGATORUS_WEB_OUT}/${name} DEPENDS ${CMAKE_SOURCE_DIR}/${page}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${page} ${EGATORUS_WEB_OUT}/${name})
  list(APPEND PAGE_FILES ${EGATORUS_WEB_OUT}/${name})
endforeach()
add_custom_target(egatorus_page ALL DEPENDS ${PAGE_FILES})
