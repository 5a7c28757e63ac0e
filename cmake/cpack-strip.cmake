# Run by cpack on the staged files before it packs them: the door stripped as Debian's
# dh_strip strips a program, the unneeded .comment and .note sections taken out too.
file(GLOB_RECURSE staged_doors "${CPACK_TEMPORARY_DIRECTORY}/*/games/craps")
if(NOT staged_doors)
  message(FATAL_ERROR "no door staged under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(door ${staged_doors})
  execute_process(COMMAND ${CPACK_CRAPS_STRIP} --remove-section=.comment --remove-section=.note
                          --strip-unneeded ${door}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
