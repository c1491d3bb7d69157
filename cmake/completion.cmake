# Writes one of talmo's shell completion scripts, as talmo itself makes it
# from the definitions of its command line. Run as:
#   cmake -DTALMO=path/to/talmo -DSHELL=bash|zsh|fish -DOUT=file -P completion.cmake
execute_process(COMMAND ${TALMO} --completion ${SHELL}
  OUTPUT_VARIABLE script RESULT_VARIABLE failed)
if(failed OR script STREQUAL "")
  message(FATAL_ERROR "${TALMO} --completion ${SHELL} failed")
endif()
file(WRITE ${OUT} "${script}")
