cmake_minimum_required(VERSION 3.25)
# Checks the Unix plug-in's dynamic symbol table with nm: it defines exactly
# the names of the plug-in interface (the entry point, the constants'
# builder, the fifteen-slot table's eleven callbacks, the nineteen name
# constants, the 16-bit string routines and conversions, the byte-string
# buffer) and nothing of its platform layer or test seams.
# Usage: cmake -DNM=... -DPLUGIN=... -P check-exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN} OUTPUT_VARIABLE dump
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} -D --defined-only ${PLUGIN} failed")
endif()
string(REGEX MATCHALL "[ \t][A-Za-z][ \t]+[^ \t\n]+" lines "${dump}")
set(found)
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*[ \t]" "" name "${line}")
  string(REGEX REPLACE "@.*" "" name "${name}")
  list(APPEND found ${name})
endforeach()
list(SORT found)

set(expected lokGetParserFactory initParserConstants
  cpiCreateContext cpiDeleteContext cpiParseBuffer cpiParseFirstChild cpiParseLastChild
  cpiParseLeftSibling cpiParseRightSibling cpiWriteBuffer cpiNextParserClassName
  cpiSetNextParserClassName cpiParserType
  constTALMO constParserFactory constNone constDATATYPE constCLASS constCONTROLNUM constMSGNAME
  constMSGSEQNO constRECLEN constRECDLM constRECFM constSENDER constSENDQUAL constRECEIVER
  constRECVQUAL constFROM constUNIQUEID constDATE constTIME
  ASCIIToUnicode UnicodeToASCII CciCharIsSpace CciCharIsAlnum CciCharCpy CciCharNCpy CciCharLen
  CciCharCmp CciString CciNString mbString
  NodeStringBufferAlloc NodeStringBufferAdd NodeStringBufferAddChar NodeStringBufferFree)
list(SORT expected)
if(NOT found STREQUAL expected)
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  message(FATAL_ERROR "exports differ from the interface: extra [${extra}], missing [${missing}]")
endif()
list(LENGTH found count)
message(STATUS "${count} exports, as the interface has them")
