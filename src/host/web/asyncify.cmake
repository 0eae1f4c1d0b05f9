# How the browser build is made fast (included by web.cmake once its target exists).
#
# Link-time optimisation: the run-time library, the bus and the adapter are many small
# calls across files, which the native program inlines the same way.
target_compile_options(egatorus_web PRIVATE -flto)
target_link_options(egatorus_web PRIVATE -flto)

# ASYNCIFY instruments every function that may be on the stack when the machine sleeps,
# and by its own analysis any function that makes an indirect call or may reach one.
# These never sleep, and are left as they are: the beam's accelerator (its forms are
# reached through a virtual call but call nothing back), the trace and its fold,
# operator new (it calls the new-handler, which nobody sets), and the machine's
# logic-error throw.
if(EGATORUS_WEB_ASYNCIFY)
  set(never_sleep
    "pc::Accelerator::*" "pc::accel::*" "pc::Trace::*" "host::Study::*"
    "operator new*" "pc::Machine::noMachine*")
  list(JOIN never_sleep "\", \"" joined)
  file(WRITE ${CMAKE_BINARY_DIR}/asyncify-remove.json "[\"${joined}\"]\n")
  target_link_options(egatorus_web PRIVATE -sASYNCIFY_REMOVE=@${CMAKE_BINARY_DIR}/asyncify-remove.json)
endif()

# The sleeps, timed by the display where they are short (sleep.js).
target_link_options(egatorus_web PRIVATE --js-library ${CMAKE_SOURCE_DIR}/src/host/web/sleep.js)
set_property(TARGET egatorus_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/host/web/sleep.js)
