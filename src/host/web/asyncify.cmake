# How the browser build is made fast (included by web.cmake once its target exists).
#
# Link-time optimisation: the run-time library, the bus and the adapter are many small
# calls across files, which the native program inlines the same way.
target_compile_options(egatorus_web PRIVATE -flto)
target_link_options(egatorus_web PRIVATE -flto)

# ASYNCIFY instruments the functions that may be on the stack when the machine sleeps,
# and only those: the machine sleeps where the program's own flow halts (glue.cpp), so
# the chain is the page's run, the PC's, the program's main (the demo's, on its own or
# under the song's driver), the machine's halt, and the page's pacer. Everything else
# runs as it was compiled. The names are exactly those of the optimised module: the
# runner's run, the machine's, the run-time's halt and the song's driver are inlined into
# their callers on the way and so are not named. The build fails when a name finds no
# function (sleep_chain.js), and the page refuses a sleep with any other function on the
# stack (sleep.js): a function that the optimiser stops inlining is seen either way.
if(EGATORUS_WEB_ASYNCIFY)
  set(sleep_chain
    "egatorus_run"
    "pc::Pc::run*"
    "demo::mainWithMusic(int, char**)"
    "demo::main(int, char**)"
    "pc::Machine::halt()"
    "(anonymous namespace)::Page::idle(unsigned long long, unsigned long long)"
    # A call that may throw, from a function with something to undo, goes out through the
    # script (invoke_*) and back in by the table (dynCall_*); with 64-bit arguments through
    # a legalised pair on each side.
    "dynCall_*" "legalstub$dynCall_*" "legalfunc$invoke_*")
  list(JOIN sleep_chain "\n" joined)
  file(WRITE ${CMAKE_BINARY_DIR}/sleep-chain.txt "${joined}\n")
  target_link_options(egatorus_web PRIVATE -sASYNCIFY_ONLY=@${CMAKE_BINARY_DIR}/sleep-chain.txt --emit-symbol-map)
  set_property(TARGET egatorus_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/sleep-chain.txt)
  # The chain's functions by their index, for the sleep's look at the stack; the symbol
  # map stays in the build's folder, beside the module's own names for a stack trace.
  add_custom_command(TARGET egatorus_web POST_BUILD
    COMMAND node ${CMAKE_SOURCE_DIR}/src/host/web/sleep_chain.js ${CMAKE_BINARY_DIR}/sleep-chain.txt
            ${EGATORUS_WEB_OUT}/egatorus.js.symbols ${EGATORUS_WEB_OUT}/egatorus.js ${CMAKE_BINARY_DIR}/egatorus.js.symbols
    VERBATIM)
endif()

# The sleeps, timed by the display where they are short (sleep.js).
target_link_options(egatorus_web PRIVATE --js-library ${CMAKE_SOURCE_DIR}/src/host/web/sleep.js)
set_property(TARGET egatorus_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/host/web/sleep.js)
