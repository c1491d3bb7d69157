# Writes a help2man include file with a COMMANDS section: each command's own
# help (options and examples), as talmo --help-all prints it, kept as
# printed. Run as: cmake -DTALMO=path/to/talmo -DOUT=file -P man-commands.cmake
execute_process(COMMAND ${TALMO} --help-all OUTPUT_VARIABLE help RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${TALMO} --help-all failed")
endif()
string(FIND "${help}" "\nCommand " first)
string(SUBSTRING "${help}" ${first} -1 commands)
# roff: a backslash is \e, and a line must not begin with a control character.
string(REPLACE "\\" "\\e" commands "${commands}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" commands "${commands}")
string(REGEX REPLACE "\nCommand ([a-z]+):\n" "\n.fi\n.SS \\1\n.nf\n" commands "${commands}")
string(REGEX REPLACE "^\n\\.fi\n" "" commands "${commands}")
file(WRITE ${OUT} "[COMMANDS]\n${commands}.fi\n")
